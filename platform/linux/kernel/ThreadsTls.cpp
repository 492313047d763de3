#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Errors.h"
#include "platform/Threads.h"

namespace Platform {
namespace {

constexpr DWORD kSlotCount = 1088;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;

// A slot's state is its generation shifted left by one, with bit 0 set while it is allocated. Each
// thread remembers the state under which it stored its value, so a value stored before the slot was
// freed is not seen by the slot's next owner.
struct SlotTable {
    std::mutex lock;
    std::atomic<std::uint64_t> state[kSlotCount] = {};
};

SlotTable& Slots()
{
    static SlotTable* table = new SlotTable;  // usable from static destructors of other objects
    return *table;
}

struct ThreadValue {
    std::uint64_t state = 0;
    void* value = nullptr;
};

thread_local std::vector<ThreadValue> t_values;

bool LiveState(DWORD index, std::uint64_t& state)
{
    if (index >= kSlotCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    state = Slots().state[index].load(std::memory_order_acquire);
    if ((state & 1) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace

DWORD TlsAlloc()
{
    SlotTable& table = Slots();
    std::lock_guard guard(table.lock);
    for (DWORD i = 0; i < kSlotCount; ++i) {
        std::uint64_t state = table.state[i].load(std::memory_order_relaxed);
        if ((state & 1) == 0) {
            table.state[i].store((((state >> 1) + 1) << 1) | 1, std::memory_order_release);
            return i;
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index)
{
    SlotTable& table = Slots();
    std::lock_guard guard(table.lock);
    std::uint64_t state;
    if (!LiveState(index, state)) return 0;
    table.state[index].store(state & ~std::uint64_t{1}, std::memory_order_release);
    return 1;
}

void* TlsGetValue(DWORD index)
{
    std::uint64_t state;
    if (!LiveState(index, state)) return nullptr;
    SetLastError(ERROR_SUCCESS);
    if (index >= t_values.size() || t_values[index].state != state) return nullptr;
    return t_values[index].value;
}

BOOL TlsSetValue(DWORD index, void* value)
{
    std::uint64_t state;
    if (!LiveState(index, state)) return 0;
    if (index >= t_values.size()) t_values.resize(index + 1);
    t_values[index] = ThreadValue{state, value};
    return 1;
}

}  // namespace Platform
