#include "platform/linux/fs/VersionData.h"

#include <cstring>
#include <vector>

#include "platform/linux/fs/PathForms.h"
#include "platform/linux/fs/Wildcard.h"
#include "platform/linux/pe/PeImage.h"

namespace Platform::Detail {
namespace {

constexpr std::size_t kNodeHeader = 6;  // wLength, wValueLength, wType
constexpr std::uint16_t kVersionInfoName = 1;
constexpr std::uint16_t kLanguageNeutral = 0;
constexpr std::uint16_t kLanguageEnUs = 0x0409;

std::uint16_t Read16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// One node of the tree, as offsets into the block.
struct Node {
    std::size_t start = 0;
    std::size_t end = 0;       // start + wLength, cut to the parent
    std::size_t keyStart = 0;  // UTF-16 units up to keyEnd, without the NUL
    std::size_t keyEnd = 0;
    std::size_t valueStart = 0;
    std::size_t valueBytes = 0;
    std::uint16_t valueLength = 0;  // as stored: characters for text, bytes otherwise
    bool text = false;
    std::size_t childrenStart = 0;
    std::size_t advance = 0;  // from start to where a sibling may begin
};

std::optional<Node> ReadNode(const std::uint8_t* block, std::size_t start, std::size_t limit)
{
    if (start > limit || limit - start < kNodeHeader) return std::nullopt;
    const std::uint16_t length = Read16(block + start);
    if (length < kNodeHeader) return std::nullopt;
    Node node;
    node.start = start;
    node.end = start + length < limit ? start + length : limit;
    node.advance = Align4(length);
    node.valueLength = Read16(block + start + 2);
    node.text = Read16(block + start + 4) == 1;
    node.keyStart = start + kNodeHeader;
    std::size_t at = node.keyStart;
    while (at + 2 <= node.end && Read16(block + at) != 0) at += 2;
    if (at + 2 > node.end) return std::nullopt;  // unterminated key
    node.keyEnd = at;
    node.valueStart = Align4(at + 2);
    if (node.valueStart > node.end) node.valueStart = node.end;
    std::size_t bytes = node.text ? std::size_t{node.valueLength} * 2 : node.valueLength;
    node.valueBytes = bytes < node.end - node.valueStart ? bytes : node.end - node.valueStart;
    node.childrenStart = Align4(node.valueStart + node.valueBytes);
    if (node.childrenStart > node.end) node.childrenStart = node.end;
    return node;
}

bool KeyEquals(const std::uint8_t* block, const Node& node, std::u16string_view key)
{
    if ((node.keyEnd - node.keyStart) / 2 != key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (FoldCase(Read16(block + node.keyStart + 2 * i)) != FoldCase(key[i])) return false;
    return true;
}

std::optional<Node> FindChild(const std::uint8_t* block, const Node& parent, std::u16string_view key)
{
    std::size_t at = parent.childrenStart;
    while (at < parent.end) {
        auto child = ReadNode(block, at, parent.end);
        if (!child) return std::nullopt;
        if (KeyEquals(block, *child, key)) return child;
        at = Align4(at + child->advance);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ByteSpan> FindVersionResource(ByteSpan image)
{
    auto pe = PeImage::Parse(image);
    if (!pe) return std::nullopt;
    std::vector<PeResource> resources = pe->Resources(PeImage::kResourceTypeVersion);
    if (resources.empty()) return std::nullopt;
    const PeResource* best = nullptr;
    auto rank = [](const PeResource& r) {
        int score = (!r.namedByString && r.nameId == kVersionInfoName) ? 4 : 0;
        if (r.languageId == kLanguageNeutral)
            score += 2;
        else if (r.languageId == kLanguageEnUs)
            score += 1;
        return score;
    };
    for (const PeResource& r : resources)
        if (!best || rank(r) > rank(*best)) best = &r;
    return best->data;
}

std::size_t VersionDataSize(ByteSpan resource)
{
    if (resource.size() < kNodeHeader) return 0;
    const std::uint16_t rootLength = Read16(resource.data());
    if (rootLength < kNodeHeader) return 0;
    return rootLength < resource.size() ? rootLength : resource.size();
}

bool CopyVersionData(ByteSpan resource, void* data, std::size_t capacity)
{
    const std::size_t size = VersionDataSize(resource);
    if (size == 0 || !data || capacity < kNodeHeader) return false;
    const std::size_t copied = size < capacity ? size : capacity;
    auto* out = static_cast<std::uint8_t*>(data);
    std::memcpy(out, resource.data(), copied);
    std::memset(out + copied, 0, capacity - copied);
    const auto rootLength = static_cast<std::uint16_t>(copied);  // size never exceeds 0xFFFF
    out[0] = static_cast<std::uint8_t>(rootLength);
    out[1] = static_cast<std::uint8_t>(rootLength >> 8);
    return true;
}

std::optional<VersionValue> QueryVersionValue(const void* data, std::u16string_view subBlock)
{
    static const char16_t kEmptyText[1] = {0};
    if (!data) return std::nullopt;
    const auto* block = static_cast<const std::uint8_t*>(data);
    auto node = ReadNode(block, 0, Read16(block));
    if (!node) return std::nullopt;
    bool underStrings = false;
    bool first = true;
    while (!subBlock.empty()) {
        std::size_t separator = subBlock.find(u'\\');
        std::u16string_view key = subBlock.substr(0, separator);
        subBlock = separator == std::u16string_view::npos ? std::u16string_view() : subBlock.substr(separator + 1);
        if (key.empty()) continue;
        if (first) underStrings = key.size() == 14 && StartsWithNoCase(key, u"StringFileInfo");
        first = false;
        node = FindChild(block, *node, key);
        if (!node) return std::nullopt;
    }
    VersionValue value;
    if (node->text || underStrings) {
        // An empty text is an empty string, not a pointer past the node.
        value.inCharacters = true;
        value.length = static_cast<std::uint32_t>(node->valueBytes / 2);
        value.data = value.length ? static_cast<const void*>(block + node->valueStart) : kEmptyText;
        return value;
    }
    if (node->valueBytes == 0) return std::nullopt;
    value.data = block + node->valueStart;
    value.length = static_cast<std::uint32_t>(node->valueBytes);
    return value;
}

}  // namespace Platform::Detail
