#pragma once
// Catalogs whose signature has been verified, kept for the process and keyed by path and file
// identity (device, inode, size, change time), so that checking thousands of members of one
// catalog reads, indexes and verifies it once. A changed file, or anchors reloaded, make an
// entry stale. The cache holds at most kByteBudget bytes of catalogs, least recently used first out.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/linux/trust/CatalogReader.h"
#include "platform/linux/trust/Digest.h"
#include "platform/linux/trust/SignatureVerifier.h"

namespace Platform::Detail {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

class VerifiedCatalog {
public:
    VerifiedCatalog(ByteBuffer bytes, DWORD* error, std::int64_t now);
    VerifiedCatalog(const VerifiedCatalog&) = delete;
    VerifiedCatalog& operator=(const VerifiedCatalog&) = delete;

    bool Valid() const { return reader_.has_value(); }
    const CatalogReader& Reader() const { return *reader_; }
    const SignatureOutcome& Signature() const { return signature_; }
    std::size_t ByteSize() const { return bytes_.size(); }
    // The member with this key (see MemberKey), or null.
    const CatalogMember* Find(const std::string& key) const;

private:
    const ByteBuffer bytes_;
    std::optional<CatalogReader> reader_;
    SignatureOutcome signature_;
    std::unordered_map<std::string, CatalogMember> members_;
};

class CatalogCache {
public:
    static constexpr std::size_t kByteBudget = 256u << 20;

    static CatalogCache& Instance();

    // The verified catalog at nativePath, or null with *failure set to the trust result that
    // rejects it (unreadable file, not a catalog).
    std::shared_ptr<const VerifiedCatalog> Get(const std::string& nativePath, HRESULT* failure);
    void Clear();
    // How many times a catalog was read and verified (not served from the cache).
    std::uint64_t Loads() const;

private:
    struct Entry {
        FileIdentity identity;
        std::uint64_t storeGeneration = 0;
        std::shared_ptr<const VerifiedCatalog> catalog;
        std::list<std::string>::iterator recency;
    };
    void Insert(const std::string& path, Entry entry);

    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recency_;  // most recent first
    std::size_t bytes_ = 0;
    std::uint64_t loads_ = 0;
};

}  // namespace Platform::Detail
