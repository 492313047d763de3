#pragma once
// What the inventory hands to its callback, copied so tests can compare it after the call.
#include <string>
#include <vector>

#include "engine/db/services/IDBInventory.h"

namespace ServiceTest {

struct ListedObject {
    std::uint32_t fileType = 0;
    std::int64_t fileSize = 0;
    std::u16string fingerprint, fileDescription, productName, publisher;
    std::vector<std::uint16_t> fileVersion, productVersion;
    std::vector<std::u16string> paths;
    std::vector<std::vector<std::u16string>> signers;
    std::uint32_t signingLevel = 0;
};

struct Listing {
    std::vector<ListedObject> objects;
    std::size_t stopAfter = 0;  // 0: never stop

    static std::uint32_t Collect(const TQ::InventoryObject* object, void* context)
    {
        auto* listing = static_cast<Listing*>(context);
        ListedObject copy;
        copy.fileType = object->fileType;
        copy.fileSize = object->fileSize;
        copy.fingerprint = object->fingerprint;
        copy.fileDescription = object->fileDescription;
        copy.productName = object->productName;
        copy.publisher = object->publisher;
        copy.fileVersion.assign(object->fileVersion, object->fileVersion + 4);
        copy.productVersion.assign(object->productVersion, object->productVersion + 4);
        for (std::uint32_t i = 0; i < object->pathCount; ++i) copy.paths.emplace_back(object->paths[i]);
        for (std::uint32_t i = 0; i < object->signerCount; ++i) {
            copy.signers.emplace_back();
            for (std::uint32_t t = 0; t < object->signers[i].count; ++t)
                copy.signers.back().emplace_back(object->signers[i].thumbprints[t]);
        }
        copy.signingLevel = object->signingLevel;
        listing->objects.push_back(std::move(copy));
        return listing->stopAfter != 0 && listing->objects.size() >= listing->stopAfter ? 1 : 0;
    }
};

}  // namespace ServiceTest
