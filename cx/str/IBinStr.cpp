#include "cx/str/IBinStr.h"

#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "cx/util/HeapFreer.h"
#include "platform/Heap.h"

namespace CX::Str {
namespace {

constexpr std::uint64_t kStackTextLimit = 8192;

}  // namespace

Status IBinStr::AppendString(const std::uint8_t* bytes, std::uint32_t length, String& text)
{
    std::uint64_t textLength = GetStrLenFromBinSize(bytes, length);
    if (textLength >= std::numeric_limits<std::uint32_t>::max()) {
        return Status::FromText(StatusCode::BufferTooSmall, "Output buffer too small");
    }
    char stackBuffer[kStackTextLimit];
    std::unique_ptr<char, Util::HeapFreer> heapBuffer;
    char* buffer = stackBuffer;
    if (textLength >= kStackTextLimit) {
        heapBuffer.reset(static_cast<char*>(Platform::HeapAlloc(Platform::GetProcessHeap(), 0, textLength + 1)));
        if (!heapBuffer) return Status::FromText(StatusCode::OutOfMemory, "Failed to allocate temp buffer");
        buffer = heapBuffer.get();
    }
    Status status = Encode(bytes, length, buffer, static_cast<std::uint32_t>(textLength));
    if (status.IsError()) return status;
    try {
        text.append(buffer, textLength);
    } catch (const std::bad_alloc&) {
        return Status::FromFormat(StatusCode::OutOfMemory, "Failed to allocate {1} bytes", text.size() + textLength);
    } catch (const std::length_error&) {
        return Status::FromFormat(StatusCode::OutOfMemory, "Failed to allocate {1} bytes", text.size() + textLength);
    }
    return Status::Ok();
}

}  // namespace CX::Str
