// Version resources from untrusted files: the PE resource walk, the copy for the caller and the
// queries the engine makes must stay inside their buffers whatever the bytes say.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/fs/VersionData.h"

namespace {

void Touch(const Platform::Detail::VersionValue& value)
{
    const std::size_t unit = value.inCharacters ? 2 : 1;
    static volatile std::uint8_t sink;
    const auto* bytes = static_cast<const std::uint8_t*>(value.data);
    for (std::size_t i = 0; i < value.length * unit; ++i) sink = static_cast<std::uint8_t>(sink + bytes[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Platform::Detail;
    if (size < 2) return 0;
    // First byte: whether the rest is a whole image or a bare version tree; second byte: how much
    // of the tree the caller's buffer holds (0 = all of it).
    const bool wholeImage = data[0] & 1;
    const std::size_t shortCopy = data[1];
    ByteSpan input(data + 2, size - 2);
    std::optional<ByteSpan> resource = wholeImage ? FindVersionResource(input) : std::optional<ByteSpan>(input);
    if (!resource) return 0;
    std::size_t needed = VersionDataSize(*resource);
    if (needed == 0) return 0;
    std::size_t capacity = shortCopy && shortCopy < needed ? shortCopy : needed;
    std::vector<std::uint8_t> copy(capacity);  // exactly sized, so any overrun is seen
    if (!CopyVersionData(*resource, copy.data(), copy.size())) return 0;

    const char16_t* queries[] = {u"\\",
                                 u"\\VarFileInfo\\Translation",
                                 u"\\VarFileInfo",
                                 u"\\StringFileInfo\\040904B0\\CompanyName",
                                 u"\\StringFileInfo\\040904E4\\ProductName",
                                 u"\\StringFileInfo\\00000000\\FileDescription",
                                 u"\\\\StringFileInfo\\\\"};
    for (const char16_t* query : queries)
        if (auto value = QueryVersionValue(copy.data(), query)) Touch(*value);
    return 0;
}
