#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool/CommandLine.h"

namespace {

const std::string kUsage =
    "Orvex Certificate Thumbprint Tool\n"
    "USAGE: kestrel [-c <catalogs_directory>] [-d] <input_file> | -i <custom_input_file>\n";

struct Parsed {
    int code;
    CommandLine commandLine;
    std::string printed;
};

Parsed Parse(const std::vector<const char16_t*>& arguments)
{
    std::vector<const char16_t*> argv{u"kestrel"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    Parsed parsed{};
    std::FILE* capture = std::tmpfile();
    parsed.code = ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), parsed.commandLine, capture);
    std::rewind(capture);
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) parsed.printed.append(buffer, n);
    std::fclose(capture);
    return parsed;
}

std::u16string Text(const char16_t* value) { return value ? std::u16string(value) : u"<none>"; }

TEST(CommandLine, ParsingTable)
{
    struct Case {
        const char* name;
        std::vector<const char16_t*> arguments;
        int code;
        const char16_t* catalogs;
        bool detail;
        const char16_t* list;
        const char16_t* input;
    };
    const Case cases[] = {
        {"no arguments", {}, 1, nullptr, false, nullptr, nullptr},
        {"-c without a value", {u"-c"}, 2, nullptr, false, nullptr, nullptr},
        {"-i without a value", {u"a.exe", u"-i"}, 2, nullptr, false, nullptr, nullptr},
        {"only -d", {u"-d"}, 3, nullptr, true, nullptr, nullptr},
        {"only -c and a directory", {u"-c", u"cats"}, 3, u"cats", false, nullptr, nullptr},
        {"one file", {u"a.exe"}, 0, nullptr, false, nullptr, u"a.exe"},
        {"last file wins", {u"a.exe", u"b.exe"}, 0, nullptr, false, nullptr, u"b.exe"},
        {"list and file", {u"-i", u"list.txt", u"a.exe"}, 0, nullptr, false, u"list.txt", u"a.exe"},
        {"upper-case -D is a file", {u"-D", u"a.exe"}, 0, nullptr, false, nullptr, u"a.exe"},
        {"-c consumes -d", {u"-c", u"-d", u"a.exe"}, 0, u"-d", false, nullptr, u"a.exe"},
        {"-i consumes -c", {u"-i", u"-c"}, 0, nullptr, false, u"-c", nullptr},
        {"last -c wins", {u"-c", u"one", u"-c", u"two", u"-d", u"x"}, 0, u"two", true, nullptr, u"x"},
        {"dash words are files", {u"--help"}, 0, nullptr, false, nullptr, u"--help"},
        {"empty argument is a file", {u""}, 0, nullptr, false, nullptr, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.code, c.code);
        EXPECT_EQ(parsed.printed, c.code == 0 ? "" : kUsage);
        if (c.code == 1 || c.code == 2) continue;  // the walk stopped early
        EXPECT_EQ(Text(parsed.commandLine.catalogsDirectory), Text(c.catalogs));
        EXPECT_EQ(parsed.commandLine.detail, c.detail);
        EXPECT_EQ(Text(parsed.commandLine.listFile), Text(c.list));
        EXPECT_EQ(Text(parsed.commandLine.inputFile), Text(c.input));
    }
}

TEST(CommandLine, ValuesPointIntoTheArgumentVector)
{
    const char16_t* argv[] = {u"kestrel", u"-c", u"dir", u"file", nullptr};
    CommandLine commandLine;
    ASSERT_EQ(ParseCommandLine(4, argv, commandLine, stdout), 0);
    EXPECT_EQ(commandLine.catalogsDirectory, argv[2]);
    EXPECT_EQ(commandLine.inputFile, argv[3]);
}

struct ProgramRun {
    int exitCode;
    std::string output;
};

ProgramRun RunProgram(const std::string& arguments)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kestrel-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 "-" + std::to_string(std::hash<std::string>{}(arguments)));
    std::filesystem::create_directories(dir);
    std::filesystem::path out = dir / "stdout", code = dir / "code";
    std::string command =
        "\"" KESTREL_TOOL_EXE "\" " + arguments + " >\"" + out.string() + "\"; echo $? >\"" + code.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream outStream(out, std::ios::binary), codeStream(code);
    std::stringstream bytes;
    bytes << outStream.rdbuf();
    ProgramRun run{-1, bytes.str()};
    codeStream >> run.exitCode;
    std::filesystem::remove_all(dir);
    return run;
}

TEST(CommandLine, ProgramPrintsUsageAndExitCodes)
{
    struct Case {
        const char* arguments;
        int exitCode;
    };
    for (const Case& c : {Case{"", 1}, Case{"a.exe -c", 2}, Case{"-d -i", 2}, Case{"-d", 3}}) {
        SCOPED_TRACE(c.arguments);
        ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, kUsage);
    }
}

}  // namespace
