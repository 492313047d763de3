#include "cx/str/UtfConvert.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "cx/util/HeapFreer.h"
#include "platform/Errors.h"
#include "platform/Heap.h"
#include "platform/Text.h"

namespace CX::Str {
namespace {

constexpr std::uint32_t kWideStackChars = 4000;
constexpr std::uint32_t kNarrowStackBytes = 8000;

Status ToWideFailed()
{
    return Status::FromFormat(StatusCode::ConversionFailed, "MultiByteToWideChar failed with code {1}",
                              Platform::GetLastError());
}

Status ToNarrowFailed()
{
    return Status::FromFormat(StatusCode::ConversionFailed, "WideCharToMultiByte failed with code {1}",
                              Platform::GetLastError());
}

Status TooSmall() { return Status::FromText(StatusCode::BufferTooSmall, "Output buffer too small"); }

Status AllocationFailed(std::uint64_t bytes)
{
    return Status::FromFormat(StatusCode::OutOfMemory, "Failed to allocate {1} bytes", bytes);
}

// Assigns without letting an allocation failure escape as an exception.
template <class Str, class Char>
Status AssignTo(Str& output, const Char* text, std::size_t length)
{
    try {
        output.assign(text, length);
    } catch (const std::bad_alloc&) {
        return AllocationFailed(std::uint64_t{length} * sizeof(Char));
    } catch (const std::length_error&) {
        return AllocationFailed(std::uint64_t{length} * sizeof(Char));
    }
    return Status::Ok();
}

// Converts through a stack buffer of StackCount units, or a heap buffer above it.
template <std::uint32_t StackCount, class Char, class Convert>
Status ConvertThroughBuffer(std::uint32_t needed, Convert convert)
{
    Char stackBuffer[StackCount];
    std::unique_ptr<void, Util::HeapFreer> heapBuffer;
    Char* buffer = stackBuffer;
    if (needed > StackCount) {
        std::uint64_t bytes = std::uint64_t{needed} * sizeof(Char);
        heapBuffer.reset(Platform::HeapAlloc(Platform::GetProcessHeap(), 0, bytes));
        if (!heapBuffer) return AllocationFailed(bytes);
        buffer = static_cast<Char*>(heapBuffer.get());
    }
    return convert(buffer);
}

}  // namespace

Status Utf8ToWide(const char* text, char16_t* output, std::uint32_t& length)
{
    if (text == nullptr) return Status::FromText(StatusCode::InvalidArgument, "");
    std::size_t sourceBytes = std::strlen(text) + 1;
    if (sourceBytes > static_cast<std::size_t>(INT_MAX)) return Status::FromText(StatusCode::InvalidArgument, "");
    int needed = Platform::MultiByteToWideChar(Platform::CP_UTF8, 0, text, static_cast<int>(sourceBytes), nullptr, 0);
    if (needed <= 0) return ToWideFailed();
    // The caller's length is the buffer's capacity: the conversion never writes past it.
    std::uint32_t capacity = length;
    length = static_cast<std::uint32_t>(needed);
    if (output == nullptr) return Status::Ok();
    if (length > capacity) return TooSmall();
    if (Platform::MultiByteToWideChar(Platform::CP_UTF8, 0, text, static_cast<int>(sourceBytes), output, needed) <= 0) {
        return ToWideFailed();
    }
    return Status::Ok();
}

Status WideToUtf8(const char16_t* text, int wideLength, char* output, std::uint32_t& length)
{
    if (text == nullptr || wideLength < -1) return Status::FromText(StatusCode::InvalidArgument, "");
    std::uint32_t capacity = length;
    if (wideLength == 0) {
        if (output != nullptr) {
            if (capacity == 0) return TooSmall();
            output[0] = 0;
        }
        length = 1;
        return Status::Ok();
    }
    int needed = Platform::WideCharToMultiByte(Platform::CP_UTF8, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return ToNarrowFailed();
    length = static_cast<std::uint32_t>(needed);
    if (output == nullptr) return Status::Ok();
    if (length > capacity) return TooSmall();
    if (Platform::WideCharToMultiByte(Platform::CP_UTF8, 0, text, wideLength, output, needed, nullptr, nullptr) <= 0) {
        return ToNarrowFailed();
    }
    return Status::Ok();
}

Status Utf8ToWide(const char* text, WString& output)
{
    std::uint32_t needed = 0;
    Status status = Utf8ToWide(text, nullptr, needed);
    if (status.IsError()) return status;
    return ConvertThroughBuffer<kWideStackChars, char16_t>(needed, [&](char16_t* buffer) {
        std::uint32_t length = needed;
        Status converted = Utf8ToWide(text, buffer, length);
        if (converted.IsError()) return converted;
        return AssignTo(output, buffer, length - 1);  // the NUL is always converted last
    });
}

Status WideToUtf8(const char16_t* text, int wideLength, String& output)
{
    std::uint32_t needed = 0;
    Status status = WideToUtf8(text, wideLength, nullptr, needed);
    if (status.IsError()) return status;
    return ConvertThroughBuffer<kNarrowStackBytes, char>(needed, [&](char* buffer) {
        std::uint32_t length = needed;
        Status converted = WideToUtf8(text, wideLength, buffer, length);
        if (converted.IsError()) return converted;
        if (length > 0 && buffer[length - 1] == 0) --length;
        return AssignTo(output, buffer, length);
    });
}

Status Utf8ToWide(std::string_view text, WString& output)
{
    if (text.empty()) {
        output.clear();
        return Status::Ok();
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return Status::FromText(StatusCode::InvalidArgument, "");
    int sourceBytes = static_cast<int>(text.size());
    int needed = Platform::MultiByteToWideChar(Platform::CP_UTF8, 0, text.data(), sourceBytes, nullptr, 0);
    if (needed <= 0) return ToWideFailed();
    return ConvertThroughBuffer<kWideStackChars, char16_t>(static_cast<std::uint32_t>(needed), [&](char16_t* buffer) {
        if (Platform::MultiByteToWideChar(Platform::CP_UTF8, 0, text.data(), sourceBytes, buffer, needed) <= 0) {
            return ToWideFailed();
        }
        return AssignTo(output, buffer, static_cast<std::size_t>(needed));
    });
}

Status WideToUtf8(std::u16string_view text, String& output)
{
    if (text.empty()) {
        output.clear();
        return Status::Ok();
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return Status::FromText(StatusCode::InvalidArgument, "");
    return WideToUtf8(text.data(), static_cast<int>(text.size()), output);
}

}  // namespace CX::Str
