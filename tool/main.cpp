// Entry point: turns the UTF-8 argument vector into UTF-16, parses it and runs the tool.
#include <cstdio>
#include <new>
#include <vector>

#include "cx/Format.h"
#include "cx/Status.h"
#include "cx/String.h"
#include "cx/str/UtfConvert.h"
#include "engine/db/SQLiteDB.h"
#include "tool/CommandLine.h"
#include "tool/ToolRun.h"

namespace {

int Run(int argc, char** argv)
{
    // The parsed command line points into these strings, so they live until the run ends.
    std::vector<CX::WString, CX::STLAlloc<CX::WString>> arguments(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    std::vector<const char16_t*, CX::STLAlloc<const char16_t*>> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        CX::Status status = CX::Str::Utf8ToWide(argv[i], arguments[i]);
        if (status.IsError()) {
            CX::Print(stdout, "Error {1} {2}\n", status.code, status.message);
            return static_cast<int>(status.code);
        }
        pointers.push_back(arguments[i].c_str());
    }
    pointers.push_back(nullptr);

    CommandLine commandLine;
    if (int code = ParseCommandLine(argc, pointers.data(), commandLine)) return code;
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
