#pragma once
// A message digest fed in pieces.
#include <cstdint>

#include "cx/Status.h"

namespace CX::Hash {

class IHash {
public:
    virtual ~IHash() = default;

    virtual const char* GetName() const = 0;
    // Digest length in bytes.
    virtual std::uint32_t GetSize() const = 0;

    // Restarts with an empty message; the parameter is reserved and ignored.
    virtual Status Reset(std::uint32_t reserved) = 0;
    virtual Status Update(const std::uint8_t* bytes, std::uint32_t length) = 0;
    // Writes GetSize() bytes. Calling it again without Reset writes the same digest.
    virtual Status Final(std::uint8_t* digest) = 0;
};

}  // namespace CX::Hash
