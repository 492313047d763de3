#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/Utf.h"
#include "platform/linux/fs/CommandLineSplitter.h"
#include "platform/linux/fs/ExecutablePath.h"
#include "platform/linux/fs/PathForms.h"

namespace Platform {

LPWSTR* CommandLineToArgvW(LPCWSTR cmdLine, int* numArgs)
{
    if (!cmdLine || !numArgs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> fields = Detail::SplitCommandLine(Detail::ViewOf(cmdLine));
    if (fields.empty()) {
        auto executable = Detail::ExecutablePath();
        if (!executable) {
            Detail::SetLastErrorFromErrno();
            return nullptr;
        }
        fields.push_back(Detail::Utf8ToUtf16(*executable));
    }
    std::size_t characters = 0;
    for (const auto& field : fields) characters += field.size() + 1;
    // One block: the pointer array (null-terminated, as argv is) and then the strings.
    const std::size_t pointerBytes = (fields.size() + 1) * sizeof(LPWSTR);
    void* block = std::malloc(pointerBytes + characters * sizeof(char16_t));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* argv = static_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<char16_t*>(static_cast<char*>(block) + pointerBytes);
    for (std::size_t n = 0; n < fields.size(); ++n) {
        argv[n] = text;
        std::memcpy(text, fields[n].data(), fields[n].size() * sizeof(char16_t));
        text += fields[n].size();
        *text++ = 0;
    }
    argv[fields.size()] = nullptr;
    *numArgs = static_cast<int>(fields.size());
    return argv;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

}  // namespace Platform
