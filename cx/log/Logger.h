#pragma once
// The process-wide logger: filters messages by level, lays each out through its formatter and hands
// the line to every attached output, all under one lock so lines never interleave.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cx/Format.h"
#include "cx/Status.h"
#include "cx/String.h"
#include "cx/log/IFormatter.h"
#include "cx/log/IOutput.h"
#include "cx/log/Levels.h"
#include "cx/sys/Lock.h"

namespace CX::Log {

class Logger {
public:
    using ReleaseOutput = void (*)(IOutput* output);
    static constexpr std::uint32_t kDefaultLevel = LevelInfo;

    // Level 3, a DefaultFormatter with its default flags, no outputs.
    Logger();
    // Releases every output through its release function, then the formatter.
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Created on first use; destroyed at process exit.
    static Logger& Instance();

    // Read without the lock, so callers can skip building arguments of a message that would not pass.
    std::uint32_t GetLevel() const { return level_.load(std::memory_order_relaxed); }
    bool IsEnabled(std::uint32_t level) const { return level <= GetLevel(); }
    void SetLevel(std::uint32_t level);

    // The logger owns the output until it is detached or the logger ends; release (may be null)
    // gives it back. A null output is kept as an entry that is skipped.
    Status AttachOutput(IOutput* output, ReleaseOutput release);
    // Removes the first entry with this output and calls its release function; NotFound if absent.
    Status DetachOutput(IOutput* output);
    // Replaces (and destroys) the formatter; null leaves the logger without one.
    void ReplaceFormatter(std::unique_ptr<IFormatter> formatter);

    // LevelNotAllowed when the level does not pass, NotInitialized without a formatter or outputs,
    // InvalidArgument with an empty message when the format fails; output failures are ignored.
    template <class... Args>
    Status Log(std::uint32_t level, const char* channel, const char* format, const Args&... args)
    {
        static_assert(sizeof...(Args) <= kMaxFormatArgs, "at most 16 formatting arguments");
        if (!IsEnabled(level)) return LevelRefused();
        const FormatArg list[] = {ToFormatArg(args)..., FormatArg()};
        return LogArgs(level, channel, format, list, sizeof...(Args));
    }

    template <class... Args>
    Status LogError(const char* channel, const char* format, const Args&... args)
    {
        return Log(LevelError, channel, format, args...);
    }
    template <class... Args>
    Status LogWarning(const char* channel, const char* format, const Args&... args)
    {
        return Log(LevelWarning, channel, format, args...);
    }
    template <class... Args>
    Status LogInfo(const char* channel, const char* format, const Args&... args)
    {
        return Log(LevelInfo, channel, format, args...);
    }
    template <class... Args>
    Status LogVerbose(const char* channel, const char* format, const Args&... args)
    {
        return Log(LevelVerbose, channel, format, args...);
    }
    template <class... Args>
    Status LogDebug(const char* channel, const char* format, const Args&... args)
    {
        return Log(LevelDebug, channel, format, args...);
    }

private:
    struct OutputEntry {
        IOutput* output;
        ReleaseOutput release;
    };

    static Status LevelRefused();
    Status LogArgs(std::uint32_t level, const char* channel, const char* format, const FormatArg* args,
                   std::uint32_t count);

    std::atomic<std::uint32_t> level_{kDefaultLevel};
    std::unique_ptr<IFormatter> formatter_;
    std::vector<OutputEntry, STLAlloc<OutputEntry>> outputs_;
    Sys::Lock lock_;
};

}  // namespace CX::Log
