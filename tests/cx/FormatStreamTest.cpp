// Print's writes as the C library passes them down, through a glibc cookie stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cx/Format.h"

namespace {

// A stream that records each write the C library passes down, and can refuse bytes.
struct RecordingStream {
    std::vector<std::size_t> writes;
    std::string bytes;
    std::size_t acceptLimit = static_cast<std::size_t>(-1);

    static ssize_t Write(void* cookie, const char* data, std::size_t size)
    {
        auto* self = static_cast<RecordingStream*>(cookie);
        std::size_t take = size < self->acceptLimit ? size : self->acceptLimit;
        self->writes.push_back(size);
        self->bytes.append(data, take);
        self->acceptLimit -= take;
        return static_cast<ssize_t>(take);
    }

    std::FILE* Open()
    {
        cookie_io_functions_t functions{nullptr, &RecordingStream::Write, nullptr, nullptr};
        std::FILE* stream = fopencookie(this, "w", functions);
        // Unbuffered, so that each fwrite reaches Write as it was made.
        if (stream) setvbuf(stream, nullptr, _IONBF, 0);
        return stream;
    }
};

TEST(Format, StreamReceivesWholeBlocks)
{
    RecordingStream recorder;
    std::FILE* stream = recorder.Open();
    ASSERT_NE(stream, nullptr);
    std::string text(5000, 'p');
    EXPECT_EQ(CX::Print(stream, "{1}!", text), 0u);
    EXPECT_EQ(recorder.writes, (std::vector<std::size_t>{4096, 905}));
    EXPECT_EQ(recorder.bytes, text + "!");

    recorder.writes.clear();
    EXPECT_EQ(CX::Print(stream, ""), 0u);
    EXPECT_TRUE(recorder.writes.empty());
    std::fclose(stream);
}

TEST(Format, StreamShortWriteFails)
{
    RecordingStream recorder;
    recorder.acceptLimit = 4096;
    std::FILE* stream = recorder.Open();
    ASSERT_NE(stream, nullptr);
    std::string text(5000, 'p');
    EXPECT_EQ(CX::Print(stream, "{1}", text), CX::StatusCode::WriteFailed);
    EXPECT_EQ(recorder.bytes.size(), 4096u);  // the first block stays written
    std::fclose(stream);

    EXPECT_EQ(CX::Print(nullptr, "x"), CX::StatusCode::InvalidArgument);
}

}  // namespace
