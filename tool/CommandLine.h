#pragma once
// The parsed command line. The strings are not copied: they point into the argument vector, which
// outlives the run.
#include <cstdio>

struct CommandLine {
    const char16_t* catalogsDirectory = nullptr;  // "-c": null means the system catalog folder
    bool detail = false;                          // "-d"
    const char16_t* listFile = nullptr;           // "-i": list mode; wins over an input file
    const char16_t* inputFile = nullptr;          // any other argument; the last one wins
};

// 0 for a complete command line. Otherwise prints the banner and usage line to usageStream and
// returns 1 (no arguments), 2 ("-c" or "-i" without a value) or 3 (neither an input nor a list file).
int ParseCommandLine(int argc, const char16_t* const* argv, CommandLine& commandLine, std::FILE* usageStream);
int ParseCommandLine(int argc, const char16_t* const* argv, CommandLine& commandLine);
