#pragma once
// The member hashes of one catalog file, decoded and in byte order: neighbouring inserts then meet
// neighbouring pages of the store's hash index instead of random ones.
#include <cstdint>
#include <vector>

#include "cx/Status.h"
#include "cx/String.h"
#include "cx/util/DynMemPool.h"
#include "engine/db/CatalogHash.h"

class CatalogMembers {
public:
    static constexpr const char* kHexMemberAlgorithm = "1.3.6.1.4.1.311.12.1.2";
    static constexpr const char* kRawMemberAlgorithm = "1.3.6.1.4.1.311.12.1.3";

    CatalogMembers() = default;
    CatalogMembers(const CatalogMembers&) = delete;
    CatalogMembers& operator=(const CatalogMembers&) = delete;

    // Reads the file whole into fileBuffer, parses it as a trust list and decodes its members;
    // members that give no hash are skipped. The hashes never point into fileBuffer.
    CX::Status Read(const CX::WString& path, CX::Util::DynMemPool& fileBuffer);

    // Valid until the next Read.
    const std::vector<TQ::CatalogHash>& Hashes() const { return hashes_; }

private:
    CX::Util::DynMemPool decoded_{0};
    std::vector<TQ::CatalogHash> hashes_;
};
