#pragma once
// The standard line layout: "[2026-12-08] [03:15:31.123] [INF] [  CertVer   ] : Started\n" with the
// default flags. Pieces in order: date, time, process id, thread id, level, channel, text, newline.
#include <cstdint>

#include "cx/String.h"
#include "cx/log/IFormatter.h"
#include "cx/util/Time.h"

namespace CX::Log {

class DefaultFormatter : public IFormatter {
public:
    static constexpr std::uint32_t ShowDate = 0x01;
    static constexpr std::uint32_t ShowTime = 0x02;
    static constexpr std::uint32_t ShowLevel = 0x04;
    static constexpr std::uint32_t ShowChannel = 0x08;
    static constexpr std::uint32_t AppendNewline = 0x10;
    static constexpr std::uint32_t ShowThreadId = 0x20;
    static constexpr std::uint32_t ShowProcessId = 0x40;
    static constexpr std::uint32_t kDefaultFlags = ShowDate | ShowTime | ShowLevel | ShowChannel | AppendNewline;

    explicit DefaultFormatter(std::uint32_t flags = kDefaultFlags) : flags_(flags) {}

    Status Format(IOutput& output, std::uint32_t level, const char* channel, const char* text,
                  std::uint32_t length) override;

    // Appends the line to line. now is the local time for the date and time pieces; it may be null
    // when the flags show neither. Format passes the current time.
    void BuildLine(String& line, std::uint32_t level, const char* channel, const char* text, std::uint32_t length,
                   const Util::Time* now) const;

    std::uint32_t GetFlags() const { return flags_; }

private:
    std::uint32_t flags_;
};

}  // namespace CX::Log
