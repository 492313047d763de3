#include "tool/CommandLine.h"

#include <string_view>

#include "cx/Format.h"

namespace {

void PrintUsage(std::FILE* stream)
{
    CX::Print(stream, "Orvex Certificate Thumbprint Tool\n");
    CX::Print(stream, "USAGE: kestrel [-c <catalogs_directory>] [-d] <input_file> | -i <custom_input_file>\n");
}

}  // namespace

int ParseCommandLine(int argc, const char16_t* const* argv, CommandLine& commandLine, std::FILE* usageStream)
{
    commandLine = CommandLine{};
    if (argc < 2 || argv == nullptr) {
        PrintUsage(usageStream);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        std::u16string_view argument(argv[i]);
        if (argument == u"-c" || argument == u"-i") {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                PrintUsage(usageStream);
                return 2;
            }
            // The value is taken as it is, even when it looks like an option.
            (argument == u"-c" ? commandLine.catalogsDirectory : commandLine.listFile) = argv[++i];
        } else if (argument == u"-d") {
            commandLine.detail = true;
        } else {
            commandLine.inputFile = argv[i];
        }
    }
    if (commandLine.listFile == nullptr && commandLine.inputFile == nullptr) {
        PrintUsage(usageStream);
        return 3;
    }
    return 0;
}

int ParseCommandLine(int argc, const char16_t* const* argv, CommandLine& commandLine)
{
    return ParseCommandLine(argc, argv, commandLine, stdout);
}
