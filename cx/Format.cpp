#include "cx/Format.h"

#include <cstring>

#include "cx/FormatConvert.h"

namespace CX::Detail {
namespace {

constexpr std::size_t kStagingSize = 4096;

enum class Alignment : std::uint8_t { Left = 0, Right = 1, Centre = 2 };

struct FormatSpec {
    char fill = ' ';
    std::uint32_t width = 0;
    std::uint32_t precision = 6;
    Alignment alignment = Alignment::Right;
    Radix radix = Radix::Decimal;
};

// Collects output and hands it to the sink in blocks of kStagingSize bytes.
class Staging {
public:
    explicit Staging(const FormatSink& sink) : sink_(sink) {}

    std::uint32_t Append(const char* bytes, std::size_t length)
    {
        while (length) {
            std::size_t room = kStagingSize - count_;
            std::size_t take = length < room ? length : room;
            std::memcpy(block_ + count_, bytes, take);
            count_ += take;
            bytes += take;
            length -= take;
            if (count_ == kStagingSize) {
                if (std::uint32_t code = Flush()) return code;
            }
        }
        return StatusCode::Success;
    }

    std::uint32_t AppendFill(char fill, std::size_t count)
    {
        while (count) {
            std::size_t room = kStagingSize - count_;
            std::size_t take = count < room ? count : room;
            std::memset(block_ + count_, fill, take);
            count_ += take;
            count -= take;
            if (count_ == kStagingSize) {
                if (std::uint32_t code = Flush()) return code;
            }
        }
        return StatusCode::Success;
    }

    std::uint32_t Flush()
    {
        if (count_ == 0) return StatusCode::Success;
        std::size_t count = count_;
        count_ = 0;
        return sink_.deliver(sink_.context, block_, count);
    }

private:
    const FormatSink& sink_;
    std::size_t count_ = 0;
    char block_[kStagingSize];
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits; values beyond 32 bits saturate rather than wrap onto a small number.
std::uint32_t ReadNumber(const char*& p)
{
    std::uint64_t value = 0;
    while (IsDigit(*p)) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
        ++p;
    }
    return static_cast<std::uint32_t>(value);
}

// Parses the part of a placeholder after "{". On success p is past the closing "}".
bool ParsePlaceholder(const char*& p, std::uint32_t& autoIndex, std::uint32_t& index, FormatSpec& spec)
{
    if (IsDigit(*p)) {
        index = ReadNumber(p);
    } else {
        index = ++autoIndex;
    }
    if (*p == ':') {
        ++p;
        if (*p == 'x' || *p == 'X') {
            spec.radix = *p == 'x' ? Radix::LowerHex : Radix::UpperHex;
            ++p;
            if (*p == ':') {
                ++p;
            } else if (*p != '}') {
                return false;
            }
        }
        if (*p == '<') {
            spec.alignment = Alignment::Left;
            ++p;
        } else if (*p == '>') {
            spec.alignment = Alignment::Right;
            ++p;
        } else if (*p == '|') {
            spec.alignment = Alignment::Centre;
            ++p;
        }
        if (*p == '\'') {
            ++p;
            if (*p == 0) return false;
            spec.fill = *p++;
            if (*p != '\'') return false;
            ++p;
        }
        if (IsDigit(*p)) spec.width = ReadNumber(p);
        if (*p == '.') {
            ++p;
            spec.precision = ReadNumber(p);
        }
    }
    if (*p != '}') return false;
    ++p;
    return true;
}

std::uint32_t AppendPadded(Staging& staging, const FormatSpec& spec, const char* text, std::size_t length)
{
    std::size_t pad = spec.width > length ? spec.width - length : 0;
    std::size_t before = 0;
    switch (spec.alignment) {
    case Alignment::Left: before = 0; break;
    case Alignment::Right: before = pad; break;
    case Alignment::Centre: before = pad / 2 + pad % 2; break;
    }
    if (std::uint32_t code = staging.AppendFill(spec.fill, before)) return code;
    if (std::uint32_t code = staging.Append(text, length)) return code;
    return staging.AppendFill(spec.fill, pad - before);
}

std::uint32_t AppendMissingIndex(Staging& staging, std::uint32_t index)
{
    char digits[32];
    std::size_t length = WriteDecimal(index, digits + sizeof digits);
    if (std::uint32_t code = staging.Append("{?", 2)) return code;
    if (std::uint32_t code = staging.Append(digits + sizeof digits - length, length)) return code;
    return staging.Append("?}", 2);
}

struct BufferSink {
    char* buffer;
    std::size_t capacity;
    std::size_t used;
};

std::uint32_t DeliverToBuffer(void* context, const char* bytes, std::size_t length)
{
    auto* sink = static_cast<BufferSink*>(context);
    if (length > sink->capacity - sink->used) return StatusCode::FormatOverflow;
    std::memcpy(sink->buffer + sink->used, bytes, length);
    sink->used += length;
    return StatusCode::Success;
}

std::uint32_t DeliverToStream(void* context, const char* bytes, std::size_t length)
{
    auto* stream = static_cast<std::FILE*>(context);
    return std::fwrite(bytes, 1, length, stream) == length ? StatusCode::Success : StatusCode::WriteFailed;
}

}  // namespace

std::uint32_t FormatCore(const FormatSink& sink, const char* format, const FormatArg* args, std::uint32_t count)
{
    if (format == nullptr || (args == nullptr && count != 0) || count > kMaxFormatArgs) {
        return StatusCode::InvalidArgument;
    }
    Staging staging(sink);
    char argumentBuffer[kArgumentBufferSize];
    std::uint32_t autoIndex = 0;
    const char* p = format;
    for (;;) {
        const char* literal = p;
        while (*p != 0 && *p != '{') ++p;
        if (std::uint32_t code = staging.Append(literal, static_cast<std::size_t>(p - literal))) return code;
        if (*p == 0) return staging.Flush();
        ++p;
        if (*p == '{') {
            ++p;
            if (std::uint32_t code = staging.Append("{", 1)) return code;
            continue;
        }
        std::uint32_t index = 0;
        FormatSpec spec;
        if (!ParsePlaceholder(p, autoIndex, index, spec)) return StatusCode::InvalidArgument;
        if (index == 0 || index > count) {
            if (std::uint32_t code = AppendMissingIndex(staging, index)) return code;
            continue;
        }
        const char* text = nullptr;
        std::size_t length = 0;
        if (std::uint32_t code =
                ConvertArgument(args[index - 1], spec.radix, spec.precision, argumentBuffer, text, length)) {
            return code;
        }
        if (std::uint32_t code = AppendPadded(staging, spec, text, length)) return code;
    }
}

std::uint32_t PrintArgs(std::FILE* stream, const char* format, const FormatArg* args, std::uint32_t count)
{
    if (stream == nullptr) return StatusCode::InvalidArgument;
    return FormatCore({&DeliverToStream, stream}, format, args, count);
}

std::uint32_t FormatToBufferArgs(char* buffer, std::size_t capacity, const char* format, const FormatArg* args,
                                 std::uint32_t count)
{
    if (buffer == nullptr) return StatusCode::InvalidArgument;
    BufferSink sink{buffer, capacity, 0};
    std::uint32_t code = FormatCore({&DeliverToBuffer, &sink}, format, args, count);
    buffer[sink.used] = 0;
    return code;
}

}  // namespace CX::Detail
