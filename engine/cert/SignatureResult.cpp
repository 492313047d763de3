#include "engine/cert/SignatureResult.h"

#include "cx/str/HexBinStr.h"

ThumbprintText ToText(const Thumbprint& thumbprint)
{
    ThumbprintText text;
    // 32 bytes always fit the 64 digits.
    (void)CX::Str::HexBinStr().Encode(thumbprint.data(), static_cast<std::uint32_t>(thumbprint.size()), text.digits,
                                      64);
    return text;
}
