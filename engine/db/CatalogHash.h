#pragma once
#include <cstdint>

namespace TQ {

// One member hash of a catalog, as handed to the catalog store.
struct CatalogHash {
    const std::uint8_t* bytes;
    std::uint32_t length;
};

}  // namespace TQ
