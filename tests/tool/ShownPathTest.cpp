// Names are shown so that none can pass for another or leave its quotes.
#include <gtest/gtest.h>

#include "tool/ShownPath.h"

namespace {

TEST(ShownPath, EscapesWhatCouldBeMistaken)
{
    struct Case {
        std::u16string path;
        std::string shown;
    };
    const Case cases[] = {
        {u"/d/plain.sys", "/d/plain.sys"},
        {u"/d/\u00E9\U0001F600", "/d/\xC3\xA9\xF0\x9F\x98\x80"},
        {u"/d/\uFFFD.sys", "/d/\xEF\xBF\xBD.sys"},
        {u"/d/\xDCFF.sys", "/d/\\xFF.sys"},  // a byte that is not UTF-8
        {u"/d/\xDC5C"
         u"signed.sys",
         "/d/\\\\signed.sys"},  // a backslash inside a name
        {u"/d/q\"\n"
         u"AB",
         "/d/q\\\"\\x0AAB"},  // a quote and a line break cannot forge a line
        {u"/d/\t\x7F", "/d/\\x09\\x7F"},
        {u"/d/\xD800x\xDC00", "/d/\\uD800x\\uDC00"},  // lone surrogates no byte stands for
        {u"C:\\dir\\a.exe", "C:\\dir\\a.exe"},        // separators stay as they are
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(ShownPath(c.path)), c.shown);
}

}  // namespace
