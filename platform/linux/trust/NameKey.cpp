#include "platform/linux/trust/NameKey.h"

#include "platform/linux/trust/Der.h"

namespace Platform::Detail {
namespace {

constexpr std::uint8_t kBmpString = 0x1E;        // two bytes a character, big-endian
constexpr std::uint8_t kUniversalString = 0x1C;  // four bytes a character, big-endian

void Count(NameKey& key, std::uint32_t c)
{
    int slot = -1;
    if (c >= '0' && c <= '9') slot = static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z') slot = 10 + static_cast<int>(c - 'a');
    if (c >= 'A' && c <= 'Z') slot = 10 + static_cast<int>(c - 'A');
    if (slot >= 0 && key[static_cast<std::size_t>(slot)] < 255) ++key[static_cast<std::size_t>(slot)];
}

// The characters of a value, whatever its string type: in UTF-8 and the single-byte types an
// ASCII character is a byte below 0x80, and no byte of a longer character is.
void CountValue(NameKey& key, const DerElement& value)
{
    const std::size_t width = value.tag == kBmpString ? 2 : value.tag == kUniversalString ? 4 : 1;
    for (std::size_t i = 0; i + width <= value.content.size(); i += width) {
        std::uint32_t c = 0;
        for (std::size_t j = 0; j < width; ++j) c = (c << 8) | value.content[i + j];
        Count(key, c);
    }
}

}  // namespace

std::optional<NameKey> NameKeyOf(ByteSpan der)
{
    std::optional<DerElement> name = ReadSingle(der, Tag::Sequence);
    if (!name) return std::nullopt;
    NameKey key{};
    DerReader relativeNames(name->content);
    while (!relativeNames.AtEnd()) {
        std::optional<DerElement> set = relativeNames.Read(Tag::Set);
        if (!set) return std::nullopt;
        DerReader attributes(set->content);
        while (!attributes.AtEnd()) {
            std::optional<DerElement> attribute = attributes.Read(Tag::Sequence);
            if (!attribute) return std::nullopt;
            DerReader parts(attribute->content);
            std::optional<DerElement> value;
            if (!parts.Read(Tag::Oid) || !(value = parts.Next())) return std::nullopt;
            CountValue(key, *value);
        }
    }
    return key;
}

}  // namespace Platform::Detail
