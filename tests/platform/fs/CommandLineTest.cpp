#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Shell.h"
#include "tests/platform/fs/FsTestSupport.h"

using namespace Platform;

namespace {

std::vector<std::u16string> Split(const std::u16string& line)
{
    int count = -1;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    EXPECT_NE(argv, nullptr);
    std::vector<std::u16string> fields;
    if (!argv) return fields;
    for (int i = 0; i < count; ++i) fields.emplace_back(argv[i]);
    EXPECT_EQ(argv[count], nullptr);
    EXPECT_EQ(LocalFree(argv), nullptr);
    return fields;
}

TEST(CommandLineToArgvW, FollowsTheDocumentedRules)
{
    using F = std::vector<std::u16string>;
    struct Case {
        std::u16string line;
        F fields;
    };
    const std::vector<Case> cases = {
        // List-file lines: a path and a catalog path.
        {u"C:\\dir C:\\cat.cat", F{u"C:\\dir", u"C:\\cat.cat"}},
        {u"\"C:\\my dir\" \"C:\\a b\\x.cat\"", F{u"C:\\my dir", u"C:\\a b\\x.cat"}},
        {u"/srv/files   /srv/cat\t", F{u"/srv/files", u"/srv/cat"}},
        {u"onlyone", F{u"onlyone"}},
        {u"a b c", F{u"a", u"b", u"c"}},
        // The first field is a program name: no escapes; unquoted, it ends at a blank or control character.
        {u"\"C:\\dir\\\" next", F{u"C:\\dir\\", u"next"}},
        {u"a\\\"b c", F{u"a\\\"b", u"c"}},
        {u"prog\tx y", F{u"prog", u"x", u"y"}},
        {u"\"unterminated first", F{u"unterminated first"}},
        {u"\"a\"b c", F{u"a", u"b", u"c"}},
        // Leading blanks: the program name is empty.
        {u"  x y", F{u"", u"x", u"y"}},
        {u"   ", F{u""}},
        // Backslashes before quotes in later fields: 2n give n and a quote that toggles quoting,
        // 2n+1 give n and a literal quote; elsewhere they are literal.
        {u"p a\\\\\\b", F{u"p", u"a\\\\\\b"}},
        {u"p \"a\\\\\\\"b\"", F{u"p", u"a\\\"b"}},
        {u"p a\\\\\"b c\"", F{u"p", u"a\\b c"}},
        {u"p a\\\\\\\\\"b c\" d", F{u"p", u"a\\\\b c", u"d"}},
        {u"p \"C:\\temp\\\" x y", F{u"p", u"C:\\temp\" x y"}},
        {u"p \"C:\\temp\\\\\" x", F{u"p", u"C:\\temp\\", u"x"}},
        // Quotes anywhere in a field; a doubled quote inside quotes is a literal quote that ends
        // the quoting.
        {u"p a\"b c\"d e", F{u"p", u"ab cd", u"e"}},
        {u"p \"a\"\"b c\"", F{u"p", u"a\"b", u"c"}},
        {u"p \"\"\"a b\"\"\"", F{u"p", u"\"a", u"b\""}},
        {u"p \"\" x", F{u"p", u"", u"x"}},
        {u"p \"open to the end", F{u"p", u"open to the end"}},
        // Only space and tab separate later fields.
        {u"p a\nb", F{u"p", u"a\nb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FsTest::N(c.line));
        EXPECT_EQ(Split(c.line), c.fields);
    }
}

TEST(CommandLineToArgvW, EmptyLineGivesTheExecutablePath)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    auto fields = Split(u"");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(FsTest::N(fields[0]), std::string(exe, n));
}

TEST(CommandLineToArgvW, NullArgumentsFail)
{
    int count = 0;
    EXPECT_EQ(CommandLineToArgvW(nullptr, &count), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CommandLineToArgvW(u"a b", nullptr), nullptr);
}

}  // namespace
