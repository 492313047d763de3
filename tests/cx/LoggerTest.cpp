#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cx/log/DefaultFormatter.h"
#include "cx/log/Logger.h"
#include "platform/Handles.h"
#include "platform/Sync.h"
#include "platform/Threads.h"

namespace {

using CX::Log::DefaultFormatter;
using CX::Log::Logger;

struct RecordingOutput : CX::Log::IOutput {
    std::vector<std::string> lines;
    std::vector<std::string> channels;
    std::atomic<int> inside{0};
    int overlaps = 0;
    bool fail = false;
    int* released = nullptr;

    CX::Status Write(std::uint32_t, const char* channel, const char* line, std::uint32_t length) override
    {
        if (inside.fetch_add(1) != 0) ++overlaps;
        lines.emplace_back(line, length);
        channels.emplace_back(channel);
        inside.fetch_sub(1);
        return fail ? CX::Status::FromText(11, "disk full") : CX::Status::Ok();
    }

    static void Release(CX::Log::IOutput* output)
    {
        auto* self = static_cast<RecordingOutput*>(output);
        if (self->released) ++*self->released;
    }
};

std::unique_ptr<DefaultFormatter> Bare() { return std::make_unique<DefaultFormatter>(0); }

TEST(Logger, LevelFilter)
{
    Logger logger;
    RecordingOutput output;
    logger.ReplaceFormatter(Bare());
    ASSERT_TRUE(logger.AttachOutput(&output, nullptr).IsOk());
    EXPECT_EQ(logger.GetLevel(), 3u);

    CX::Status status = logger.Log(4, "CertVer", "verbose {1}", 1u);
    EXPECT_EQ(status.code, CX::StatusCode::LevelNotAllowed);
    EXPECT_STREQ(status.message, "Level not allowed");
    EXPECT_TRUE(logger.LogInfo("CertVer", "info {1}", 2u).IsOk());
    EXPECT_TRUE(logger.LogError("CertVer", "error").IsOk());
    EXPECT_EQ(logger.LogDebug("CertVer", "debug").code, CX::StatusCode::LevelNotAllowed);

    logger.SetLevel(0);
    EXPECT_EQ(logger.LogError("CertVer", "error").code, CX::StatusCode::LevelNotAllowed);
    EXPECT_EQ(output.lines, (std::vector<std::string>{"info 2", "error"}));
    EXPECT_TRUE(logger.DetachOutput(&output).IsOk());
}

TEST(Logger, MissingOutputsOrFormatter)
{
    Logger logger;
    // Without outputs the format is not even expanded: a malformed one still gives "No outputs".
    CX::Status status = logger.Log(1, "SPD", "{1:Q}", 1u);
    EXPECT_EQ(status.code, CX::StatusCode::NotInitialized);
    EXPECT_STREQ(status.message, "No outputs defined");

    RecordingOutput output;
    EXPECT_TRUE(logger.AttachOutput(&output, nullptr).IsOk());
    logger.ReplaceFormatter(nullptr);
    status = logger.Log(1, "SPD", "x");
    EXPECT_EQ(status.code, CX::StatusCode::NotInitialized);
    EXPECT_STREQ(status.message, "No formatter defined");
    EXPECT_TRUE(output.lines.empty());
    EXPECT_TRUE(logger.DetachOutput(&output).IsOk());
}

TEST(Logger, EveryOutputIsCalledDespiteNullsAndFailures)
{
    int released = 0;
    Logger* logger = new Logger;
    logger->ReplaceFormatter(Bare());
    auto* failing = new RecordingOutput;
    auto* healthy = new RecordingOutput;
    failing->fail = true;
    failing->released = healthy->released = &released;
    EXPECT_TRUE(logger->AttachOutput(failing, &RecordingOutput::Release).IsOk());
    EXPECT_TRUE(logger->AttachOutput(nullptr, &RecordingOutput::Release).IsOk());
    EXPECT_TRUE(logger->AttachOutput(healthy, &RecordingOutput::Release).IsOk());

    EXPECT_TRUE(logger->Log(2, "DBModule", "{1}-{2}", "a", 7).IsOk());
    EXPECT_EQ(failing->lines, std::vector<std::string>{"a-7"});
    EXPECT_EQ(healthy->lines, std::vector<std::string>{"a-7"});
    EXPECT_EQ(healthy->channels, std::vector<std::string>{"DBModule"});

    // A malformed format reaches nobody and carries an empty message.
    CX::Status status = logger->Log(2, "DBModule", "{1", 1u);
    EXPECT_EQ(status.code, CX::StatusCode::InvalidArgument);
    EXPECT_STREQ(status.message, "");
    EXPECT_EQ(healthy->lines.size(), 1u);

    // Detaching releases at once; the logger's end releases the rest, skipping the null entry.
    EXPECT_TRUE(logger->DetachOutput(failing).IsOk());
    EXPECT_EQ(released, 1);
    EXPECT_EQ(logger->DetachOutput(failing).code, CX::StatusCode::NotFound);
    delete logger;
    EXPECT_EQ(released, 2);
    delete failing;
    delete healthy;
}

TEST(Logger, LinesFromManyThreadsNeverOverlap)
{
    Logger logger;
    RecordingOutput output;
    logger.ReplaceFormatter(Bare());
    EXPECT_TRUE(logger.AttachOutput(&output, nullptr).IsOk());
    auto body = [](void* argument) -> Platform::DWORD {
        auto* target = static_cast<Logger*>(argument);
        // The output counts what arrived.
        for (int i = 0; i < 500; ++i) (void)target->LogWarning("IDBCommand", "line {1}", i);
        return 0;
    };
    std::vector<Platform::HANDLE> threads;
    for (int t = 0; t < 4; ++t) threads.push_back(Platform::CreateThread(nullptr, 0, body, &logger, 0, nullptr));
    for (Platform::HANDLE thread : threads) {
        Platform::WaitForSingleObject(thread, Platform::INFINITE);
        Platform::CloseHandle(thread);
    }
    EXPECT_EQ(output.lines.size(), 2000u);
    EXPECT_EQ(output.overlaps, 0);
    EXPECT_TRUE(logger.DetachOutput(&output).IsOk());
}

TEST(Logger, InstanceIsOneLoggerWithDefaults)
{
    Logger& first = Logger::Instance();
    EXPECT_EQ(&first, &Logger::Instance());
    EXPECT_EQ(first.GetLevel(), 3u);
    // Nothing is attached in the program, so a passing message ends with "No outputs defined".
    EXPECT_STREQ(first.LogInfo("CertVer", "Started").message, "No outputs defined");
}

CX::Util::Time FixedTime(std::uint16_t year, std::uint16_t millisecond)
{
    CX::Util::Time time;
    time.year = year;
    time.month = 12;
    time.day = 8;
    time.hour = 3;
    time.minute = 15;
    time.second = 31;
    time.millisecond = millisecond;
    return time;
}

std::string Line(std::uint32_t flags, std::uint32_t level, const char* channel, const char* text,
                 const CX::Util::Time* now = nullptr)
{
    CX::String line;
    DefaultFormatter(flags).BuildLine(line, level, channel, text, static_cast<std::uint32_t>(std::strlen(text)), now);
    return std::string(line.data(), line.size());
}

TEST(DefaultFormatter, LineLayout)
{
    CX::Util::Time time = FixedTime(2026, 123);
    CX::Util::Time early = FixedTime(987, 5);
    constexpr std::uint32_t Level = DefaultFormatter::ShowLevel;
    constexpr std::uint32_t Channel = DefaultFormatter::ShowChannel;
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    };
    const Case cases[] = {
        {"default flags", Line(31, 3, "CertVer", "Started", &time),
         "[2026-12-08] [03:15:31.123] [INF] [   CertVer  ] : Started\n"},
        {"bare text", Line(0, 3, "CertVer", "Started"), "Started"},
        {"zero-padded date and time",
         Line(DefaultFormatter::ShowDate | DefaultFormatter::ShowTime, 1, "x", "m", &early),
         "[0987-12-08] [03:15:31.005] : m"},
        {"unknown level centred", Line(Level, 7, "x", "m"), "[ 7 ] : m"},
        {"level tags",
         Line(Level, 1, "x", "a") + Line(Level, 2, "x", "b") + Line(Level, 4, "x", "c") + Line(Level, 5, "x", "d"),
         "[ERR] : a[WRN] : b[VRB] : c[DBG] : d"},
        {"long channel kept whole", Line(Channel, 3, "AVeryLongChannel", "m"), "[AVeryLongChannel] : m"},
        {"twelve-character channel", Line(Channel, 3, "DBInventory1", "m"), "[DBInventory1] : m"},
        {"newline only", Line(DefaultFormatter::AppendNewline, 3, "x", "m"), "m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }

    std::string ids = Line(DefaultFormatter::ShowProcessId | DefaultFormatter::ShowThreadId, 3, "x", "m");
    EXPECT_TRUE(std::regex_match(ids, std::regex(R"(\[ *\d{1,}\] \[ *\d{1,}\] : m)"))) << ids;
    EXPECT_EQ(ids.find('['), 0u);
}

TEST(DefaultFormatter, FormatReadsTheClockAndReturnsTheOutputStatus)
{
    RecordingOutput output;
    output.fail = true;
    DefaultFormatter formatter;
    CX::Status status = formatter.Format(output, 3, "CertVer", "Started", 7);
    EXPECT_EQ(status.code, 11u);
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        output.lines[0],
        std::regex(R"(\[\d{4}-\d\d-\d\d\] \[\d\d:\d\d:\d\d\.\d{3}\] \[INF\] \[   CertVer  \] : Started\n)")))
        << output.lines[0];
}

}  // namespace
