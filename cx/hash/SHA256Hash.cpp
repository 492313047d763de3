#include "cx/hash/SHA256Hash.h"

#include <cstring>
#include <new>

#include "platform/Heap.h"

namespace CX::Hash {

struct SHA256Hash::State {
    std::uint32_t words[8];
    std::uint8_t block[64];
    std::uint32_t fill;
    std::uint64_t bitLength;
    bool computed;
    std::uint8_t digest[kDigestSize];  // kept so that a repeated Final gives the same bytes
};

namespace {

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t Rotr(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

void ProcessBlock(std::uint32_t* words, const std::uint8_t* block)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = words[0], b = words[1], c = words[2], d = words[3];
    std::uint32_t e = words[4], f = words[5], g = words[6], h = words[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    words[0] += a;
    words[1] += b;
    words[2] += c;
    words[3] += d;
    words[4] += e;
    words[5] += f;
    words[6] += g;
    words[7] += h;
}

Status NoState() { return Status::FromText(StatusCode::NotInitialized, "Context not initialized"); }

}  // namespace

SHA256Hash::SHA256Hash()
{
    void* memory = Platform::HeapAlloc(Platform::GetProcessHeap(), 0, sizeof(State));
    state_ = memory ? new (memory) State : nullptr;
    // Without state every later call reports NoState; a constructor has no other way to say it.
    (void)Reset(0);
}

SHA256Hash::~SHA256Hash()
{
    if (state_) Platform::HeapFree(Platform::GetProcessHeap(), 0, state_);
}

Status SHA256Hash::Reset(std::uint32_t)
{
    if (!state_) return NoState();
    std::memcpy(state_->words, kInitial, sizeof kInitial);
    state_->fill = 0;
    state_->bitLength = 0;
    state_->computed = false;
    return Status::Ok();
}

Status SHA256Hash::Update(const std::uint8_t* bytes, std::uint32_t length)
{
    if (!state_) return NoState();
    if (length == 0) return Status::Ok();
    if (bytes == nullptr) return Status::FromText(StatusCode::InvalidArgument, "No input bytes");
    if (state_->computed) return Status::FromText(StatusCode::InvalidArgument, "Digest already final; Reset first");
    state_->bitLength += std::uint64_t{length} * 8;
    while (length) {
        std::uint32_t take = 64 - state_->fill;
        if (take > length) take = length;
        std::memcpy(state_->block + state_->fill, bytes, take);
        state_->fill += take;
        bytes += take;
        length -= take;
        if (state_->fill == 64) {
            ProcessBlock(state_->words, state_->block);
            state_->fill = 0;
        }
    }
    return Status::Ok();
}

Status SHA256Hash::Final(std::uint8_t* digest)
{
    if (!state_) return NoState();
    if (digest == nullptr) return Status::FromText(StatusCode::InvalidArgument, "No digest buffer");
    if (!state_->computed) {
        State& s = *state_;
        s.block[s.fill++] = 0x80;
        if (s.fill > 56) {
            std::memset(s.block + s.fill, 0, 64 - s.fill);
            ProcessBlock(s.words, s.block);
            s.fill = 0;
        }
        std::memset(s.block + s.fill, 0, 56 - s.fill);
        for (int i = 0; i < 8; ++i) s.block[56 + i] = static_cast<std::uint8_t>(s.bitLength >> (56 - 8 * i));
        ProcessBlock(s.words, s.block);
        s.fill = 0;
        for (int i = 0; i < 8; ++i) {
            s.digest[4 * i] = static_cast<std::uint8_t>(s.words[i] >> 24);
            s.digest[4 * i + 1] = static_cast<std::uint8_t>(s.words[i] >> 16);
            s.digest[4 * i + 2] = static_cast<std::uint8_t>(s.words[i] >> 8);
            s.digest[4 * i + 3] = static_cast<std::uint8_t>(s.words[i]);
        }
        s.computed = true;
    }
    std::memcpy(digest, state_->digest, kDigestSize);
    return Status::Ok();
}

}  // namespace CX::Hash
