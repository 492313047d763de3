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
namespace {

// One block: the pointer array (null-terminated, as argv is) and then the strings.
LPWSTR* PackArguments(const std::vector<std::u16string>& fields, int* numArgs)
{
    std::size_t characters = 0;
    for (const auto& field : fields) characters += field.size() + 1;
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

}  // namespace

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
        fields.push_back(Detail::NativeToWide(*executable));
    }
    return PackArguments(fields, numArgs);
}

LPWSTR* GetProgramArgumentsW(int argc, char** argv, int* numArgs)
{
    if (argc < 0 || (argc > 0 && !argv) || !numArgs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> fields;
    fields.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) fields.push_back(Detail::NativeToWide(argv[i] ? argv[i] : ""));
    return PackArguments(fields, numArgs);
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

}  // namespace Platform
