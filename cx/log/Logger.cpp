#include "cx/log/Logger.h"

#include <new>
#include <utility>

#include "cx/log/DefaultFormatter.h"

namespace CX::Log {

Logger::Logger() : formatter_(new (std::nothrow) DefaultFormatter(DefaultFormatter::kDefaultFlags)) {}

Logger::~Logger()
{
    {
        Sys::LockGuard guard(lock_);
        for (const OutputEntry& entry : outputs_) {
            if (entry.output && entry.release) entry.release(entry.output);
        }
        outputs_.clear();
    }
    {
        Sys::LockGuard guard(lock_);
        formatter_.reset();
    }
    outputs_.shrink_to_fit();
}

Logger& Logger::Instance()
{
    static Logger instance;
    return instance;
}

void Logger::SetLevel(std::uint32_t level)
{
    Sys::LockGuard guard(lock_);
    level_.store(level, std::memory_order_relaxed);
}

Status Logger::AttachOutput(IOutput* output, ReleaseOutput release)
{
    Sys::LockGuard guard(lock_);
    try {
        outputs_.push_back({output, release});
    } catch (const std::bad_alloc&) {
        // Not attached: the caller keeps the output.
        return Status::FromText(StatusCode::OutOfMemory, "Failed to allocate memory");
    }
    return Status::Ok();
}

Status Logger::DetachOutput(IOutput* output)
{
    OutputEntry detached{nullptr, nullptr};
    bool found = false;
    {
        Sys::LockGuard guard(lock_);
        for (auto it = outputs_.begin(); it != outputs_.end(); ++it) {
            if (it->output == output) {
                detached = *it;
                outputs_.erase(it);
                found = true;
                break;
            }
        }
    }
    if (!found) return Status::FromText(StatusCode::NotFound, "Output not attached");
    // Released outside the lock, so that a release function may log through this logger.
    if (detached.output && detached.release) detached.release(detached.output);
    return Status::Ok();
}

void Logger::ReplaceFormatter(std::unique_ptr<IFormatter> formatter)
{
    {
        Sys::LockGuard guard(lock_);
        formatter_.swap(formatter);
    }
    // The old formatter (now in formatter) is destroyed here, outside the lock.
}

Status Logger::LevelRefused() { return Status::FromText(StatusCode::LevelNotAllowed, "Level not allowed"); }

Status Logger::LogArgs(std::uint32_t level, const char* channel, const char* format, const FormatArg* args,
                       std::uint32_t count)
{
    if (!IsEnabled(level)) return LevelRefused();
    Sys::LockGuard guard(lock_);
    if (!formatter_) return Status::FromText(StatusCode::NotInitialized, "No formatter defined");
    if (outputs_.empty()) return Status::FromText(StatusCode::NotInitialized, "No outputs defined");

    String text;
    std::uint32_t code = Detail::FormatCore({&Detail::AppendBlock<String>, &text}, format, args, count);
    if (code != StatusCode::Success) return Status::FromText(code, "");

    const char* name = channel ? channel : "";
    for (const OutputEntry& entry : outputs_) {
        if (entry.output == nullptr) continue;
        // Output failures are ignored: one failing output must not keep the line from the others.
        (void)formatter_->Format(*entry.output, level, name, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    return Status::Ok();
}

}  // namespace CX::Log
