#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/linux/fs/Wildcard.h"
#include "tests/platform/fs/FsTestSupport.h"

using namespace Platform;
using FsTest::N;
using FsTest::W;

namespace {

struct Entry {
    std::string name;
    DWORD attributes;
};

// Every entry a pattern yields, in order; the error that ended the enumeration in `end`.
std::vector<Entry> Enumerate(const std::string& pattern, DWORD* end = nullptr)
{
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(W(pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        if (end) *end = GetLastError();
        return entries;
    }
    do {
        entries.push_back({N(data.cFileName), data.dwFileAttributes});
    } while (FindNextFileW(h, &data));
    if (end) *end = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return entries;
}

std::vector<std::string> Names(const std::vector<Entry>& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

TEST(Wildcard, MatchesLikeThePlatform)
{
    struct Case {
        std::u16string pattern, name;
        bool match;
    };
    const std::vector<Case> cases = {
        {u"*", u"anything", true},
        {u"*", u"", true},
        {u"*.cat", u"nt5.cat", true},
        {u"*.cat", u"NT5.CAT", true},
        {u"*.cat", u"nt5.cat.bak", false},
        {u"*.cat", u".cat", true},
        {u"*.cat", u"cat", false},
        {u"?", u"a", true},
        {u"?", u"", false},
        {u"?", u"ab", false},
        {u"a*b*c", u"aXbYbZc", true},
        {u"a*b*c", u"aXbYbZ", false},
        {u"**x", u"abx", true},
        {u"{????????????????????????????????????}", u"{F750E6C3-38EE-11D1-85E5-00C04FC295EE}", true},
        {u"{????????????????????????????????????}", u"{F750E6C3-38EE-11D1-85E5-00C04FC295E}", false},
        {u"{????????????????????????????????????}", u"{F750E6C3-38EE-11D1-85E5-00C04FC295EEE}", false},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true},
        {u"\u0434\u043e\u043c", u"\u0414\u041e\u041c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FsTest::N(c.pattern) + " / " + FsTest::N(c.name));
        EXPECT_EQ(Detail::MatchesWildcard(c.pattern, c.name), c.match);
    }
    // Backtracking stays polynomial on a hostile pattern.
    std::u16string hostile(200, u'*');
    hostile += u"b";
    EXPECT_FALSE(Detail::MatchesWildcard(hostile, std::u16string(2000, u'a')));
}

class DirectoryEnumerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ok());
        FsTest::WriteFile(dir / "a.cat", "1");
        FsTest::WriteFile(dir / "B.CAT", "22");
        FsTest::WriteFile(dir / "c.exe", "333");
        mkdir((dir / "x.cat").c_str(), 0755);
        mkdir((dir / "{F750E6C3-38EE-11D1-85E5-00C04FC295EE}").c_str(), 0755);
        mkdir((dir / "{short}").c_str(), 0755);
        symlink(dir.Path().c_str(), (dir / "loop").c_str());
    }
    FsTest::TempDir dir;
};

TEST_F(DirectoryEnumerationTest, StarListsDotEntriesFirstThenEverything)
{
    DWORD end = 0;
    auto entries = Enumerate(dir / "*", &end);
    EXPECT_EQ(end, ERROR_NO_MORE_FILES);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[1].name, "..");
    EXPECT_EQ(entries[0].attributes, FILE_ATTRIBUTE_DIRECTORY);
    auto names = Names(entries);
    std::sort(names.begin() + 2, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B.CAT", "a.cat", "c.exe", "loop", "x.cat",
                                               "{F750E6C3-38EE-11D1-85E5-00C04FC295EE}", "{short}"}));
    for (const auto& e : entries) {
        if (e.name == "loop") {
            EXPECT_EQ(e.attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
        } else if (e.name == "c.exe") {
            EXPECT_EQ(e.attributes, FILE_ATTRIBUTE_NORMAL);
        }
    }
}

TEST_F(DirectoryEnumerationTest, PatternsOfTheCatalogWalk)
{
    auto cats = Names(Enumerate(dir.Path() + "\\*.cat"));
    std::sort(cats.begin(), cats.end());
    EXPECT_EQ(cats, (std::vector<std::string>{"B.CAT", "a.cat", "x.cat"}));

    auto guids = Enumerate(dir / "{????????????????????????????????????}");
    ASSERT_EQ(guids.size(), 1u);
    EXPECT_EQ(guids[0].name, "{F750E6C3-38EE-11D1-85E5-00C04FC295EE}");
    EXPECT_EQ(guids[0].attributes, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(DirectoryEnumerationTest, SizesAndTimesAreReported)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(W(dir / "c.exe").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(N(data.cFileName), "c.exe");
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
}

TEST_F(DirectoryEnumerationTest, FailuresToStart)
{
    struct Case {
        std::string pattern;
        DWORD error;
    };
    const std::vector<Case> cases = {
        {dir / "*.dll", ERROR_FILE_NOT_FOUND},
        {dir / "missing/*", ERROR_PATH_NOT_FOUND},
        {dir / "c.exe/*", ERROR_PATH_NOT_FOUND},
        {dir.Path() + "/", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        DWORD end = 0;
        EXPECT_TRUE(Enumerate(c.pattern, &end).empty());
        EXPECT_EQ(end, c.error);
    }
    WIN32_FIND_DATAW data;
    EXPECT_FALSE(FindNextFileW(nullptr, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

}  // namespace
