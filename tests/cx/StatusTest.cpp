#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cx/Status.h"

namespace {

TEST(Status, OkAndDefaultAreSuccessWithEmptyMessage)
{
    for (const CX::Status& status : {CX::Status(), CX::Status::Ok()}) {
        EXPECT_EQ(status.code, 0u);
        EXPECT_STREQ(status.message, "");
        EXPECT_TRUE(status.IsOk());
        EXPECT_FALSE(status.IsError());
    }
}

TEST(Status, SetCutsLongTextAfter1023Bytes)
{
    std::string text(2000, 'x');
    text[1022] = 'L';
    text[1023] = 'C';
    CX::Status status;
    status.Set(22, text.c_str());
    EXPECT_EQ(status.code, 22u);
    EXPECT_EQ(std::strlen(status.message), 1023u);
    EXPECT_EQ(status.message[1022], 'L');

    status.Set(7, "");
    EXPECT_EQ(status.code, 7u);
    EXPECT_STREQ(status.message, "");

    status.Set(5, static_cast<const char*>(nullptr));
    EXPECT_EQ(status.code, 5u);
    EXPECT_STREQ(status.message, "");
}

TEST(Status, FormatPlacesArgumentsAndDegradesToEmptyMessage)
{
    CX::Status status = CX::Status::FromFormat(CX::StatusCode::OutOfMemory, "Failed to allocate {1} bytes", 8002u);
    EXPECT_EQ(status.code, 22u);
    EXPECT_STREQ(status.message, "Failed to allocate 8002 bytes");

    // 1023 bytes fit; one more does not, and the code given by the caller still stands.
    std::string exact(1023, 'a');
    status.Format(23, "{1}", exact.c_str());
    EXPECT_EQ(std::strlen(status.message), 1023u);
    std::string tooLong(1024, 'a');
    status.Format(23, "{1}", tooLong.c_str());
    EXPECT_EQ(status.code, 23u);
    EXPECT_STREQ(status.message, "");

    status.Format(16, "broken {1:Q}", 1u);
    EXPECT_EQ(status.code, 16u);
    EXPECT_STREQ(status.message, "");
}

CX::Status Callee() { return CX::Status::FromText(13, "Open failed"); }

CX::Status Caller()
{
    CX::Status status = Callee();
    if (status.IsError()) return status;
    return CX::Status::Ok();
}

TEST(Status, PropagationKeepsCodeAndMessage)
{
    CX::Status status = Caller();
    EXPECT_EQ(status.code, 13u);
    EXPECT_STREQ(status.message, "Open failed");
    CX::Status copy = status;
    EXPECT_EQ(std::memcmp(copy.message, status.message, sizeof status.message), 0);
}

}  // namespace
