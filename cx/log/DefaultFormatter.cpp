#include "cx/log/DefaultFormatter.h"

#include <optional>
#include <string_view>

#include "cx/Format.h"
#include "cx/log/Levels.h"
#include "platform/Threads.h"

namespace CX::Log {
namespace {

const char* LevelTag(std::uint32_t level)
{
    switch (level) {
    case LevelError: return "[ERR] ";
    case LevelWarning: return "[WRN] ";
    case LevelInfo: return "[INF] ";
    case LevelVerbose: return "[VRB] ";
    case LevelDebug: return "[DBG] ";
    default: return nullptr;
    }
}

}  // namespace

void DefaultFormatter::BuildLine(String& line, std::uint32_t level, const char* channel, const char* text,
                                 std::uint32_t length, const Util::Time* now) const
{
    // A failed piece leaves the line without it; the rest of the line still goes out.
    if ((flags_ & ShowDate) && now)
        FormatToString(line, "[{1:'0'4}-{2:'0'2}-{3:'0'2}] ", now->year, now->month, now->day);
    if ((flags_ & ShowTime) && now) {
        FormatToString(line, "[{1:'0'2}:{2:'0'2}:{3:'0'2}.{4:'0'3}] ", now->hour, now->minute, now->second,
                       now->millisecond);
    }
    if (flags_ & ShowProcessId) FormatToString(line, "[{1:' '6}] ", Platform::GetCurrentProcessId());
    if (flags_ & ShowThreadId) FormatToString(line, "[{1:' '6}] ", Platform::GetCurrentThreadId());
    if (flags_ & ShowLevel) {
        if (const char* tag = LevelTag(level)) {
            line.append(tag);
        } else {
            FormatToString(line, "[{1:|3}] ", level);
        }
    }
    if (flags_ & ShowChannel) FormatToString(line, "[{1:|' '12}] ", channel ? channel : "");
    std::string_view message = text ? std::string_view(text, length) : std::string_view();
    FormatToString(line, line.empty() ? "{1}" : ": {1}", message);
    if (flags_ & AppendNewline) line.push_back('\n');
}

Status DefaultFormatter::Format(IOutput& output, std::uint32_t level, const char* channel, const char* text,
                                std::uint32_t length)
{
    std::optional<Util::Time> now;
    if (flags_ & (ShowDate | ShowTime)) now.emplace();
    String line;
    BuildLine(line, level, channel, text, length, now ? &*now : nullptr);
    return output.Write(level, channel, line.data(), static_cast<std::uint32_t>(line.size()));
}

}  // namespace CX::Log
