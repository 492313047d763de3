#pragma once
// SHA-256 (FIPS 180-4).
#include <cstdint>

#include "cx/hash/IHash.h"

namespace CX::Hash {

class SHA256Hash : public IHash {
public:
    static constexpr std::uint32_t kDigestSize = 32;

    // When the state cannot be allocated the object still exists and every operation reports
    // NotInitialized.
    SHA256Hash();
    ~SHA256Hash() override;
    SHA256Hash(const SHA256Hash&) = delete;
    SHA256Hash& operator=(const SHA256Hash&) = delete;

    const char* GetName() const override { return "SHA256"; }
    std::uint32_t GetSize() const override { return kDigestSize; }

    Status Reset(std::uint32_t reserved) override;
    // After Final, Update is refused (InvalidArgument) until Reset.
    Status Update(const std::uint8_t* bytes, std::uint32_t length) override;
    Status Final(std::uint8_t* digest) override;

private:
    struct State;
    State* state_;
};

}  // namespace CX::Hash
