#include "engine/db/PatternMatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "engine/db/SignatureList.h"
#include "tests/engine/db/TestHost.h"

namespace {

using TQ::GlobMatch;
using TQ::PathMatch;

struct PathCase {
    std::u16string_view string;
    std::u16string_view pattern;
    bool ignoreCase;
    bool expected;
};

// Paths use "\" as separator; "*" stays within one component, "**" crosses them.
const PathCase kPathCases[] = {
    {u"C:\\dir\\a.exe", u"C:\\dir\\*", true, true},
    {u"C:\\dir\\sub\\a.exe", u"C:\\dir\\*", true, false},
    {u"C:\\dir\\sub\\a.exe", u"C:\\dir\\**", true, true},
    {u"C:\\dir\\a.exe", u"C:\\dir\\**", true, true},
    {u"C:\\DIR\\A.EXE", u"c:\\dir\\a.exe", true, true},
    {u"C:\\DIR\\A.EXE", u"c:\\dir\\a.exe", false, false},
    {u"C:\\dir\\a.exe", u"C:\\dir\\*.exe", true, true},
    {u"C:\\dir\\sub\\a.exe", u"C:\\dir\\*.exe", true, false},
    {u"C:\\x\\y.dll", u"*.dll", true, false},
    {u"C:\\x\\y.dll", u"**.dll", true, true},
    {u"C:\\a\\b\\y.dll", u"C:\\**\\y.dll", true, true},
    {u"C:\\a\\b\\y.dll", u"C:\\*\\y.dll", true, false},
    {u"C:\\dir\\a.exe", u"C:\\dir\\?.exe", true, true},
    {u"C:\\dir\\ab.exe", u"C:\\dir\\?.exe", true, false},
    {u"a\\b", u"a?b", true, true},
    {u"abcabd", u"*abd", true, true},
    {u"aab", u"*ab", true, true},
    {u"abc", u"*abd", true, false},
    {u"C:\\dir\\a.exe", u"C:\\dir\\a.exe*", true, true},
    {u"C:\\dir\\a.exe", u"", true, false},
    {u"", u"", true, true},
    {u"", u"**", true, true},
    {u"abc", u"ab", true, false},
    {u"ab", u"abc", true, false},
    // Letters outside ASCII fold through the host's table.
    {u"C:\\\u00C4BC", u"c:\\\u00E4bc", true, true},
    {u"C:\\\u00C4BC", u"c:\\\u00E4bc", false, false},
    // A NUL inside the string never matches the end of the pattern.
    {std::u16string_view(u"ab\0", 3), u"ab", true, false},
};

TEST(PatternMatchTest, PathMatchTable)
{
    const TQ_Environment* env = TestHost::Environment();
    for (const PathCase& c : kPathCases) {
        EXPECT_EQ(PathMatch(c.string.data(), c.string.size(), c.pattern.data(), c.pattern.size(), c.ignoreCase, env),
                  c.expected)
            << "string #" << (&c - kPathCases) << " ignoreCase " << c.ignoreCase;
    }
}

struct GlobCase {
    std::u16string_view string;
    std::u16string_view pattern;
    int expected;
};

const GlobCase kGlobCases[] = {
    {u"anything at all", u"*", 1},
    {u"", u"*", 1},
    {u"", u"", 1},
    {u"", u"a", 0},
    {u"a", u"", 0},
    {u"HELLO", u"hello", 1},
    {u"abc", u"a?c", 1},
    {u"ac", u"a?c", 0},
    {u"C:\\Windows\\notepad.exe /a", u"*NOTEPAD.EXE*", 1},
    // A bracket expression matches one character, either letter in either case.
    {u"a", u"[ab]", 1},
    {u"B", u"[ab]", 1},
    {u"c", u"[ab]", 0},
    {u"ab", u"[ab]", 0},
    {u"ab", u"[ab][ab]", 1},
    // Ranges compare code units as they are; negation selects the outside.
    {u"m", u"[^a-f]", 1},
    {u"c", u"[^a-f]", 0},
    {u"A", u"[a-z]", 0},
    {u"q", u"[z-a]", 0},
    // Unclosed expressions never match.
    {u"a", u"[ab", 0},
    {u"a", u"[a-b", 0},
    {u"a", u"[a-", 0},
    {u"a", u"[", 0},
    {u"a", u"[^", 0},
    // "\" escapes "\", "?", "*" and "["; before anything else it is a literal backslash.
    {u"*", u"\\*", 1},
    {u"x", u"\\*", 0},
    {u"[", u"\\[", 1},
    {u"\\n", u"\\n", 1},
    {u"n", u"\\n", 0},
    {u"\\", u"\\", 1},
    {u"a*c", u"a\\*c", 1},
    {u"abc", u"a\\*c", 0},
    {u"\u00C4", u"\u00E4", 1},
    // The abort answer stops outer stars from retrying a hopeless tail.
    {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*a*a*a*a*a*a*a*c", 2},
    {u"abcabd", u"*abd", 1},
};

TEST(PatternMatchTest, GlobMatchTable)
{
    const TQ_Environment* env = TestHost::Environment();
    for (const GlobCase& c : kGlobCases) {
        EXPECT_EQ(GlobMatch(c.string.data(), c.string.size(), c.pattern.data(), c.pattern.size(), env), c.expected)
            << "case #" << (&c - kGlobCases);
    }
}

TEST(PatternMatchTest, SignatureListMatchesSignerOrWholeChain)
{
    auto digest = [](std::uint8_t fill) {
        std::array<std::uint8_t, TQ::kThumbprintSize> d{};
        d.fill(fill);
        return d;
    };
    std::uint8_t first[3 * TQ::kThumbprintSize];
    std::uint8_t second[2 * TQ::kThumbprintSize];
    for (int i = 0; i < 3; ++i) std::memcpy(first + i * TQ::kThumbprintSize, digest(0x10 + i).data(), 32);
    for (int i = 0; i < 2; ++i) std::memcpy(second + i * TQ::kThumbprintSize, digest(0x20 + i).data(), 32);
    TQ::SignatureListBlob blob;
    blob.AddSignature(first, 3);
    blob.AddSignature(second, 2);

    struct Case {
        std::uint8_t fill;
        bool recursive;
        bool expected;
    } cases[] = {{0x10, false, true}, {0x20, false, true}, {0x11, false, false}, {0x21, false, false},
                 {0x11, true, true},  {0x12, true, true},  {0x21, true, true},   {0x30, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(TQ::SignatureListContains(blob.Data(), blob.Size(), digest(c.fill).data(), c.recursive), c.expected)
            << std::hex << int(c.fill) << " recursive " << c.recursive;

    // A count that claims more thumbprints than the blob holds is not followed.
    std::vector<std::uint8_t> lying(blob.Data(), blob.Data() + 4 + TQ::kThumbprintSize);
    lying[0] = 0xFF;
    lying[3] = 0x7F;
    EXPECT_FALSE(TQ::SignatureListContains(lying.data(), lying.size(), digest(0x10).data(), true));
    EXPECT_FALSE(TQ::SignatureListContains(blob.Data(), 3, digest(0x10).data(), false));
}

}  // namespace
