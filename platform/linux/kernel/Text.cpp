#include "platform/Text.h"

#include <climits>
#include <cstring>
#include <string>

#include "platform/Errors.h"
#include "platform/linux/Utf.h"

namespace Platform {
namespace {

// Shared argument checks; false with the last error set when the call must fail.
bool CheckCall(unsigned codePage, DWORD flags, const void* source, int sourceLength, const void* target,
               int targetLength)
{
    if (codePage != CP_UTF8 || source == nullptr || sourceLength == 0 || sourceLength < -1 || targetLength < 0 ||
        (target == nullptr && targetLength != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (flags != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
    return true;
}

template <class Char>
std::size_t SourceLength(const Char* source, int sourceLength)
{
    if (sourceLength != -1) return static_cast<std::size_t>(sourceLength);
    std::size_t n = 0;
    while (source[n] != Char(0)) ++n;
    return n + 1;  // the NUL is converted too
}

template <class Out>
int Deliver(const Out& converted, typename Out::value_type* target, int targetLength)
{
    if (converted.size() > static_cast<std::size_t>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(converted.size());
    if (targetLength == 0) return needed;
    if (needed > targetLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(target, converted.data(), converted.size() * sizeof(typename Out::value_type));
    return needed;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* source, int sourceBytes, char16_t* target,
                        int targetChars)
{
    if (!CheckCall(codePage, flags, source, sourceBytes, target, targetChars)) return 0;
    std::u16string converted = Detail::Utf8ToUtf16(std::string_view(source, SourceLength(source, sourceBytes)));
    return Deliver(converted, target, targetChars);
}

int WideCharToMultiByte(unsigned codePage, DWORD flags, const char16_t* source, int sourceChars, char* target,
                        int targetBytes, const char* defaultChar, BOOL* usedDefault)
{
    if (defaultChar != nullptr || usedDefault != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!CheckCall(codePage, flags, source, sourceChars, target, targetBytes)) return 0;
    std::string converted = Detail::Utf16ToUtf8(std::u16string_view(source, SourceLength(source, sourceChars)));
    return Deliver(converted, target, targetBytes);
}

}  // namespace Platform
