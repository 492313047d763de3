#include "cx/FormatConvert.h"

#include <double-conversion/double-to-string.h>
#include <climits>
#include <cstring>

#include "platform/Text.h"

namespace CX::Detail {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

constexpr char kHexDigits[] = "0123456789abcdef0123456789ABCDEF";

// ToFixed of this library accepts more digits than the 60 the output format has always allowed;
// beyond that, and from 1e60 on, the exponential form takes over.
constexpr std::uint32_t kMaxFixedPrecision = 60;
constexpr std::uint32_t kMaxExponentialPrecision = 120;

std::size_t CountDecimalDigits(std::uint64_t value)
{
    std::size_t digits = 1;
    for (;;) {
        if (value < 10) return digits;
        if (value < 100) return digits + 1;
        if (value < 1000) return digits + 2;
        if (value < 10000) return digits + 3;
        value /= 10000;
        digits += 4;
    }
}

std::uint32_t ConvertDouble(double value, std::uint32_t precision, char* buffer, std::size_t& length)
{
    using double_conversion::DoubleToStringConverter;
    using double_conversion::StringBuilder;
    static const DoubleToStringConverter converter(DoubleToStringConverter::NO_FLAGS, "#", "*", 'E', 0, 0, 0, 0);

    if (precision <= kMaxFixedPrecision) {
        StringBuilder builder(buffer, static_cast<int>(kArgumentBufferSize));
        if (converter.ToFixed(value, static_cast<int>(precision), &builder)) {
            length = static_cast<std::size_t>(builder.position());
            builder.Finalize();
            return StatusCode::Success;
        }
    }
    // A precision beyond the limit must not reach the int parameter, where it could turn negative
    // and select the shortest form instead of failing.
    if (precision > kMaxExponentialPrecision) return StatusCode::InvalidArgument;
    StringBuilder builder(buffer, static_cast<int>(kArgumentBufferSize));
    if (!converter.ToExponential(value, static_cast<int>(precision), &builder)) return StatusCode::InvalidArgument;
    length = static_cast<std::size_t>(builder.position());
    builder.Finalize();
    return StatusCode::Success;
}

std::uint32_t ConvertWide(const char16_t* text, std::size_t textLength, char* buffer, std::size_t& length)
{
    if (text == nullptr) return StatusCode::InvalidArgument;
    if (textLength == 0) {
        length = 0;
        return StatusCode::Success;
    }
    bool terminated = textLength == FormatArg::kNulTerminated;
    if (!terminated && textLength > static_cast<std::size_t>(INT_MAX)) return StatusCode::InvalidArgument;
    int written =
        Platform::WideCharToMultiByte(Platform::CP_UTF8, 0, text, terminated ? -1 : static_cast<int>(textLength),
                                      buffer, static_cast<int>(kArgumentBufferSize), nullptr, nullptr);
    if (written <= 0) return StatusCode::InvalidArgument;
    length = static_cast<std::size_t>(written) - (terminated ? 1 : 0);
    // The text must leave room for its NUL in the argument buffer.
    if (length > kArgumentBufferSize - 1) return StatusCode::InvalidArgument;
    return StatusCode::Success;
}

}  // namespace

std::size_t WriteDecimal(std::uint64_t value, char* bufferEnd)
{
    std::size_t digits = CountDecimalDigits(value);
    char* out = bufferEnd;
    while (value >= 100) {
        unsigned pair = static_cast<unsigned>(value % 100);
        value /= 100;
        out -= 2;
        std::memcpy(out, kDigitPairs + 2 * pair, 2);
    }
    if (value < 10) {
        *--out = static_cast<char>('0' + value);
    } else {
        out -= 2;
        std::memcpy(out, kDigitPairs + 2 * value, 2);
    }
    return digits;
}

void WriteHex(std::uint64_t value, unsigned digits, Radix radix, char* out)
{
    const char* table = kHexDigits + (radix == Radix::UpperHex ? 16 : 0);
    for (unsigned i = 0; i < digits; ++i) {
        unsigned shift = (digits - 1 - i) * 4;
        out[i] = table[(value >> shift) & 0xF];
    }
}

std::uint32_t ConvertArgument(const FormatArg& arg, Radix radix, std::uint32_t precision, char* buffer,
                              const char*& text, std::size_t& length)
{
    using Kind = FormatArg::Kind;
    bool hex = radix != Radix::Decimal;
    text = buffer;
    switch (arg.kind) {
    case Kind::U16:
    case Kind::U32:
    case Kind::U64: {
        if (hex) {
            unsigned digits = arg.kind == Kind::U16 ? 4 : arg.kind == Kind::U32 ? 8 : 16;
            WriteHex(arg.unsignedValue, digits, radix, buffer);
            length = digits;
        } else {
            char* end = buffer + 32;
            length = WriteDecimal(arg.unsignedValue, end);
            text = end - length;
        }
        return StatusCode::Success;
    }
    case Kind::I32:
    case Kind::I64: {
        bool wide = arg.kind == Kind::I64;
        if (hex) {
            std::uint64_t bits = wide ? static_cast<std::uint64_t>(arg.signedValue)
                                      : static_cast<std::uint32_t>(static_cast<std::int32_t>(arg.signedValue));
            WriteHex(bits, wide ? 16 : 8, radix, buffer);
            length = wide ? 16 : 8;
            return StatusCode::Success;
        }
        bool negative = arg.signedValue < 0;
        // The magnitude of the most negative value only exists unsigned.
        std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(arg.signedValue)
                                           : static_cast<std::uint64_t>(arg.signedValue);
        char* end = buffer + 32;
        char* start = end - WriteDecimal(magnitude, end);
        if (negative) *--start = '-';
        text = start;
        length = static_cast<std::size_t>(end - start);
        return StatusCode::Success;
    }
    case Kind::Double: return ConvertDouble(arg.doubleValue, precision, buffer, length);
    case Kind::Text:
        if (arg.text == nullptr) return StatusCode::InvalidArgument;
        text = arg.text;
        length = arg.length == FormatArg::kNulTerminated ? std::strlen(arg.text) : arg.length;
        return StatusCode::Success;
    case Kind::WideText: return ConvertWide(arg.wideText, arg.length, buffer, length);
    case Kind::Empty: break;
    }
    return StatusCode::InvalidArgument;
}

}  // namespace CX::Detail
