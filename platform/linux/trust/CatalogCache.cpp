#include "platform/linux/trust/CatalogCache.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/Trust.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/ReadOnlyFile.h"
#include "platform/linux/trust/FileDigests.h"
#include "platform/linux/trust/TrustStore.h"

namespace Platform::Detail {

VerifiedCatalog::VerifiedCatalog(ByteBuffer bytes, DWORD* error, std::int64_t now) : bytes_(std::move(bytes))
{
    reader_ = CatalogReader::Parse(bytes_, error);
    if (!reader_) return;
    // The trust list itself was checked while parsing; the signature covers it whole.
    signature_ = SignatureVerifier::Verify(
        reader_->Message(), Oids::CertTrustList, [](ByteSpan) { return HRESULT{0}; }, now);
    const bool text = reader_->HasTextMemberTags();
    members_.reserve(reader_->MemberCount());
    std::size_t next = 0;
    for (std::size_t at = 0; auto member = reader_->MemberAt(at, &next); at = next)
        members_.emplace(MemberKey(*member, text), *member);  // the first of duplicate tags wins
}

const CatalogMember* VerifiedCatalog::Find(const std::string& key) const
{
    auto it = members_.find(key);
    return it == members_.end() ? nullptr : &it->second;
}

CatalogCache& CatalogCache::Instance()
{
    static CatalogCache* instance = new CatalogCache;
    return *instance;
}

std::shared_ptr<const VerifiedCatalog> CatalogCache::Get(const std::string& nativePath, HRESULT* failure)
{
    const ReadOnlyFile file(nativePath);
    if (!file.IsOpen()) {
        *failure = HRESULT_FROM_WIN32(ErrorFromErrno(file.OpenErrno()));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) {
        *failure = HRESULT_FROM_WIN32(ErrorFromErrno(errno));
        return nullptr;
    }
    const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                static_cast<std::uint64_t>(st.st_size), st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    const std::uint64_t generation = TrustStore::Instance().Generation();
    {
        std::lock_guard guard(lock_);
        auto it = entries_.find(nativePath);
        if (it != entries_.end() && it->second.identity == identity && it->second.storeGeneration == generation) {
            recency_.splice(recency_.begin(), recency_, it->second.recency);
            return it->second.catalog;
        }
    }

    DWORD error = 0;
    ByteBuffer bytes;
    if (!FileDigests::ReadDescriptor(file.Fd(), bytes, &error)) {
        *failure = HRESULT_FROM_WIN32(error);
        return nullptr;
    }
    auto catalog = std::make_shared<const VerifiedCatalog>(std::move(bytes), &error, std::time(nullptr));
    if (!catalog->Valid()) {
        *failure = TRUST_E_NOSIGNATURE;
        return nullptr;
    }
    Insert(nativePath, Entry{identity, generation, catalog, {}});
    return catalog;
}

void CatalogCache::Insert(const std::string& path, Entry entry)
{
    std::lock_guard guard(lock_);
    ++loads_;
    if (auto old = entries_.find(path); old != entries_.end()) {
        bytes_ -= old->second.catalog->ByteSize();
        recency_.erase(old->second.recency);
        entries_.erase(old);
    }
    const std::size_t size = entry.catalog->ByteSize();
    if (size > kByteBudget) return;
    while (bytes_ + size > kByteBudget && !recency_.empty()) {
        auto victim = entries_.find(recency_.back());
        bytes_ -= victim->second.catalog->ByteSize();
        entries_.erase(victim);
        recency_.pop_back();
    }
    recency_.push_front(path);
    entry.recency = recency_.begin();
    bytes_ += size;
    entries_.emplace(path, std::move(entry));
}

void CatalogCache::Clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
    recency_.clear();
    bytes_ = 0;
}

std::uint64_t CatalogCache::Loads() const
{
    std::lock_guard guard(lock_);
    return loads_;
}

}  // namespace Platform::Detail
