#pragma once
// "TQ.DB.DBInventory": the cached executable objects, one at a time, with every path they were seen
// under and their signers' thumbprint chains; objects cached without properties are filled in from
// the file on the way.
#include <cstdint>

#include "cx/Status.h"

namespace TQ {

// Which criteria of an InventoryFilter are present.
enum InventoryFilterMask : std::uint32_t {
    InventoryByFileType = 0x0001,
    InventoryByPath = 0x0004,         // exact, compared without case
    InventoryByPathPattern = 0x0008,  // only when InventoryByPath is clear
    InventoryByFingerprint = 0x0010,
    InventoryByFileDescription = 0x0020,
    InventoryByProductName = 0x0040,
    InventoryByPublisher = 0x0080,
    InventoryByMinFileVersion = 0x0100,
    InventoryByMaxFileVersion = 0x0200,
    InventoryByMinProductVersion = 0x0400,
    InventoryByMaxProductVersion = 0x0800,
    InventoryByMinFileSize = 0x1000,
    InventoryByMaxFileSize = 0x2000,
    InventoryBySigningLevel = 0x4000,
    InventoryByThumbprint = 0x8000,
};

struct InventoryFilter {
    std::uint32_t mask = 0;
    std::uint32_t fileTypes = 0;  // bit 0: type 0, bit 1: type 1, bit 2: type 2, bit 3: type 4
    std::uint32_t reserved = 0;
    const char16_t* path = nullptr;
    const char16_t* fingerprint = nullptr;  // 80 hexadecimal digits: file size then content hash
    const char16_t* thumbprint = nullptr;   // 64 hexadecimal digits
    const char16_t* fileDescription = nullptr;
    const char16_t* productName = nullptr;
    const char16_t* publisher = nullptr;
    std::uint16_t minFileVersion[4] = {};  // in version-resource word order
    std::uint16_t maxFileVersion[4] = {};
    std::uint16_t minProductVersion[4] = {};
    std::uint16_t maxProductVersion[4] = {};
    std::uint32_t reserved2 = 0;
    std::int64_t minFileSize = 0;
    std::int64_t maxFileSize = 0;
    std::uint32_t signingLevels = 0;  // bits as InventoryObject::signingLevel reports them
};

struct InventorySigner {
    const char16_t** thumbprints = nullptr;  // 64 upper-case hexadecimal digits each, signer first
    std::uint32_t count = 0;
};

// Valid only during the callback.
struct InventoryObject {
    std::uint32_t fileType = 0;  // 1, 2, 4 or 8 for the stored types 0, 1, 2, 4
    alignas(8) std::int64_t fileSize = 0;
    const char16_t* fingerprint = nullptr;  // 80 upper-case digits, or empty
    const char16_t* fileDescription = nullptr;
    const char16_t* productName = nullptr;
    const char16_t* publisher = nullptr;
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
    std::uint32_t pathCount = 0;
    const char16_t** paths = nullptr;  // ascending code-unit order, each once
    std::uint32_t signerCount = 0;
    InventorySigner* signers = nullptr;
    std::uint32_t signingLevel = 0;  // one bit, 1 to 512
};

// 0 to go on, anything else to stop the listing.
using InventoryCallback = std::uint32_t (*)(const InventoryObject* object, void* context);

class IDBInventory {
public:
    static constexpr const char* kServiceName = "TQ.DB.DBInventory";

    virtual ~IDBInventory() = default;
    // Code 3 when nothing matches, 23 when the callback stopped the listing.
    virtual CX::Status GetObjects(InventoryCallback callback, void* context, const InventoryFilter* filter) = 0;
};

}  // namespace TQ
