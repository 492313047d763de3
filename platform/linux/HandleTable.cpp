#include "platform/linux/HandleTable.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Errors.h"
#include "platform/Handles.h"

namespace Platform::Detail {
namespace {

constexpr std::uintptr_t kSlotBits = 24;
constexpr std::uintptr_t kSlotMask = (std::uintptr_t{1} << kSlotBits) - 1;
constexpr std::uintptr_t kMaxSlots = kSlotMask;  // slot value 0 is never used

struct Slot {
    std::shared_ptr<HandleObject> object;
    std::uint32_t generation = 1;
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots{1};  // slot 0 stays empty so that no handle is null
    std::vector<std::uint32_t> freeSlots;
};

Table& TheTable()
{
    static Table* table = new Table;  // outlives every static destructor that may close a handle
    return *table;
}

HANDLE Encode(std::uintptr_t slot, std::uint32_t generation)
{
    // Generations are kept below 2^20 so that no handle value equals INVALID_HANDLE_VALUE.
    return reinterpret_cast<HANDLE>((std::uintptr_t{generation & 0xFFFFF} << kSlotBits) | slot);
}

bool Decode(HANDLE handle, std::uintptr_t& slot, std::uint32_t& generation)
{
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    slot = value & kSlotMask;
    generation = static_cast<std::uint32_t>(value >> kSlotBits);
    return slot != 0;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<HandleObject> object)
{
    if (!object) return nullptr;
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    std::uintptr_t slot;
    if (!table.freeSlots.empty()) {
        slot = table.freeSlots.back();
        table.freeSlots.pop_back();
    } else {
        if (table.slots.size() >= kMaxSlots) return nullptr;
        slot = table.slots.size();
        table.slots.emplace_back();
    }
    Slot& s = table.slots[slot];
    s.object = std::move(object);
    return Encode(slot, s.generation);
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle)
{
    std::uintptr_t slot;
    std::uint32_t generation;
    if (!Decode(handle, slot, generation)) return nullptr;
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    if (slot >= table.slots.size()) return nullptr;
    Slot& s = table.slots[slot];
    if ((s.generation & 0xFFFFF) != generation || !s.object) return nullptr;
    return s.object;
}

bool ReleaseHandle(HANDLE handle)
{
    std::uintptr_t slot;
    std::uint32_t generation;
    if (!Decode(handle, slot, generation)) return false;
    std::shared_ptr<HandleObject> doomed;  // destroyed outside the lock
    Table& table = TheTable();
    {
        std::lock_guard guard(table.lock);
        if (slot >= table.slots.size()) return false;
        Slot& s = table.slots[slot];
        if ((s.generation & 0xFFFFF) != generation || !s.object) return false;
        doomed = std::move(s.object);
        s.object.reset();
        s.generation = (s.generation + 1) & 0xFFFFF;
        if (s.generation == 0) s.generation = 1;
        table.freeSlots.push_back(static_cast<std::uint32_t>(slot));
    }
    return true;
}

}  // namespace Platform::Detail

namespace Platform {

BOOL CloseHandle(HANDLE handle)
{
    if (!Detail::ReleaseHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

}  // namespace Platform
