// Splitting of list-file lines: any UTF-16 text gives fields that never hold more characters than
// the line, and one block that a single LocalFree releases.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Shell.h"
#include "platform/linux/fs/CommandLineSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string line(size / 2, u'\0');
    std::memcpy(line.data(), data, line.size() * 2);
    line = line.substr(0, line.find(u'\0'));  // the platform call sees text up to its NUL
    if (line.empty()) return 0;

    auto fields = Platform::Detail::SplitCommandLine(line);
    std::size_t characters = 0;
    for (const auto& field : fields) characters += field.size();
    if (fields.empty() || characters > line.size()) std::abort();

    int count = 0;
    Platform::LPWSTR* argv = Platform::CommandLineToArgvW(line.c_str(), &count);
    if (!argv || static_cast<std::size_t>(count) != fields.size()) std::abort();
    for (int i = 0; i < count; ++i)
        if (fields[i] != argv[i]) std::abort();
    Platform::LocalFree(argv);
    return 0;
}
