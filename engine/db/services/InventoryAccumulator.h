#pragma once
// Groups the inventory query's rows, ordered by object, path and signer level, into one object at a
// time and hands each finished object to the caller's callback. Memory holds one object.
#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "cx/String.h"
#include "engine/db/services/IDBInventory.h"

namespace TQ {

class DBModule;
class ICertificateModule;
class IPathModule;

class InventoryAccumulator {
public:
    struct Modules {
        IPathModule* path = nullptr;
        DBModule* database = nullptr;
        ICertificateModule* certificates = nullptr;
    };

    InventoryAccumulator(const Modules& modules, InventoryCallback callback, void* context);

    // Takes one row; false when the callback asked to stop.
    bool OnRow(sqlite3_stmt* row);
    // Hands over the object being collected, if any; false when the callback asked to stop.
    bool Finish();

    static std::uint32_t FileTypeBit(std::int64_t storedType);
    static std::uint32_t SigningLevelBit(std::int64_t storedLevel);

private:
    using Group = std::vector<CX::WString>;

    void StartObject(sqlite3_stmt* row);
    void FillInFromFile(sqlite3_stmt* row);
    // The row's path on the drive the path module names for its volume, else under the volume's own name.
    CX::WString FullPath(std::u16string_view volumeGuid, std::u16string_view path);
    void AddPath(sqlite3_stmt* row);
    void AddThumbprint(sqlite3_stmt* row);
    void CloseGroup();
    bool HandOver();

    Modules modules_;
    InventoryCallback callback_;
    void* context_;

    // The object being collected.
    std::int64_t id_ = 0;
    std::uint32_t typeBit_ = 1;
    std::int64_t size_ = 0;
    CX::WString fingerprint_;
    CX::WString description_, productName_, publisher_;
    std::uint16_t fileVersion_[4] = {};
    std::uint16_t productVersion_[4] = {};
    std::uint32_t levelBit_ = 1;
    std::vector<CX::WString> paths_;  // sorted and made unique when handed over
    Group current_;
    std::vector<Group> signers_;
    std::int64_t lastLevel_ = -1;
    std::uint64_t rows_ = 0;
    // The row path that the last full path was made from, so its repeats under other signers cost nothing.
    CX::WString lastRawPath_, lastVolume_;
    bool pathMade_ = false;
};

}  // namespace TQ
