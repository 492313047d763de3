// Names from the file system: any bytes come back byte for byte through the wide form, and a
// name's backslash never turns into a separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = Platform::Detail::NativeToWide(name);
    if (wide.size() > name.size() || wide.find(u'\\') != std::u16string::npos) std::abort();
    if (Platform::Detail::ToNativePath(wide) != name) std::abort();
    if (Platform::Detail::Utf16ToUtf8(Platform::Detail::Utf8ToUtf16(name)) != name) std::abort();
    return 0;
}
