#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "cx/String.h"

// SHA-256 of a certificate's encoded bytes.
using Thumbprint = std::array<std::uint8_t, 32>;
using ThumbprintList = std::vector<Thumbprint, CX::STLAlloc<Thumbprint>>;

// The 64 hex digits of a thumbprint, as the tool prints it.
struct ThumbprintText {
    char digits[65] = {};
};
ThumbprintText ToText(const Thumbprint& thumbprint);

// One signature the trust provider accepted, with the chains of its signers (leaf first).
struct SignatureResult {
    std::uint8_t verified = 0;
    std::int32_t trustResult = 0;
    ThumbprintList thumbprints;
};

using SignatureResultList = std::vector<SignatureResult, CX::STLAlloc<SignatureResult>>;
