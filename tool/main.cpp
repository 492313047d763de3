// Entry point: takes the arguments as wide strings, parses them and runs the tool.
#include <cstdio>
#include <memory>
#include <new>

#include "cx/Format.h"
#include "cx/Status.h"
#include "engine/db/DBModuleHost.h"
#include "platform/Shell.h"
#include "tool/CommandLine.h"
#include "tool/ToolRun.h"

namespace {

struct ArgumentsFree {
    void operator()(Platform::LPWSTR* arguments) const { Platform::LocalFree(arguments); }
};

int Run(int argc, char** argv)
{
    // Taken from the platform, not converted here: paths must reach it again exactly as given.
    int count = 0;
    std::unique_ptr<Platform::LPWSTR, ArgumentsFree> arguments(Platform::GetProgramArgumentsW(argc, argv, &count));
    if (!arguments) {
        CX::Print(stdout, "Error {1} {2}\n", CX::StatusCode::OutOfMemory, "Failed to allocate memory");
        return static_cast<int>(CX::StatusCode::OutOfMemory);
    }

    CommandLine commandLine;
    if (int code = ParseCommandLine(count, arguments.get(), commandLine)) return code;
    return RunTool(commandLine);
}

}  // namespace

int main(int argc, char** argv)
{
    TQ::DisableSQLiteMemoryStatistics();
    int code;
    try {
        code = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        CX::Print(stdout, "Error {1} {2}\n", CX::StatusCode::OutOfMemory, "Failed to allocate memory");
        code = static_cast<int>(CX::StatusCode::OutOfMemory);
    }
    std::fflush(stdout);
    return code;
}
