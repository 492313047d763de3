#include "platform/linux/trust/InstallerSubject.h"

#include <algorithm>
#include <cstring>

namespace Platform::Detail {
namespace {

// Real packages nest storages a level or two; deeper ones are refused rather than recursed into.
constexpr int kMaxDepth = 32;

constexpr char16_t kSignatureName[] =
    u"\x05"
    u"DigitalSignature";
constexpr char16_t kExtendedName[] =
    u"\x05"
    u"MsiDigitalSignatureEx";

bool NameIs(ByteSpan name, std::u16string_view expected)
{
    if (name.size() != 2 * (expected.size() + 1)) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if ((name[2 * i] | (name[2 * i + 1] << 8)) != expected[i]) return false;
    return true;
}

bool IsSignatureStream(ByteSpan name) { return NameIs(name, kSignatureName) || NameIs(name, kExtendedName); }

void Update(EVP_MD_CTX* md, ByteSpan bytes) { EVP_DigestUpdate(md, bytes.data(), bytes.size()); }

std::optional<ByteBuffer> StreamBytes(const CompoundFile& file, const CompoundEntry& entry)
{
    ByteBuffer out;
    if (!file.ReadStream(entry, [&](ByteSpan run) { out.insert(out.end(), run.begin(), run.end()); }))
        return std::nullopt;
    return out;
}

}  // namespace

std::unique_ptr<InstallerSubject> InstallerSubject::Read(ByteSpan bytes)
{
    auto file = CompoundFile::Parse(bytes);
    if (!file) return nullptr;
    std::unique_ptr<InstallerSubject> installer(new InstallerSubject(std::move(*file)));
    const CompoundFile& f = installer->file_;
    const auto children = f.Children(0);
    if (!children) return installer;
    for (const std::uint32_t id : *children) {
        const CompoundEntry& entry = f.Entries()[id];
        if (entry.kind != CompoundEntry::Kind::Stream) continue;
        if (NameIs(entry.name, kSignatureName)) {
            if (auto bytes = StreamBytes(f, entry)) installer->signature_ = std::move(*bytes);
        } else if (NameIs(entry.name, kExtendedName)) {
            installer->extended_ = StreamBytes(f, entry);
            if (!installer->extended_) installer->extended_ = ByteBuffer{};  // there, but unreadable
        }
    }
    return installer;
}

std::optional<std::vector<std::uint32_t>> InstallerSubject::SortedChildren(std::uint32_t storage,
                                                                           std::vector<bool>& seen) const
{
    auto children = file_.Children(storage);
    if (!children) return std::nullopt;
    const auto& entries = file_.Entries();
    std::vector<std::uint32_t> out;
    for (const std::uint32_t id : *children) {
        if (seen[id]) return std::nullopt;
        seen[id] = true;
        if (storage == 0 && IsSignatureStream(entries[id].name)) continue;
        out.push_back(id);
    }
    // By the raw name bytes, NUL included; of two names equal that far, the longer first.
    std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
        const ByteSpan x = entries[a].name, y = entries[b].name;
        const int diff = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        return diff != 0 ? diff < 0 : x.size() > y.size();
    });
    return out;
}

bool InstallerSubject::HashContent(EVP_MD_CTX* md, std::uint32_t storage, std::vector<bool>& seen, int depth) const
{
    if (depth > kMaxDepth) return false;
    const auto children = SortedChildren(storage, seen);
    if (!children) return false;
    for (const std::uint32_t id : *children) {
        const CompoundEntry& entry = file_.Entries()[id];
        if (entry.kind == CompoundEntry::Kind::Stream) {
            if (!file_.ReadStream(entry, [md](ByteSpan run) { Update(md, run); })) return false;
        } else if (!HashContent(md, id, seen, depth + 1)) {
            return false;
        }
    }
    Update(md, file_.Entries()[storage].classId);
    return true;
}

bool InstallerSubject::HashMetadata(EVP_MD_CTX* md, std::uint32_t id, std::vector<bool>& seen, int depth) const
{
    if (depth > kMaxDepth) return false;
    const CompoundEntry& entry = file_.Entries()[id];
    const bool root = entry.kind == CompoundEntry::Kind::Root;
    if (!root) Update(md, entry.name.first(entry.name.size() - 2));
    Update(md, entry.kind == CompoundEntry::Kind::Stream ? entry.sizeLow : entry.classId);
    Update(md, entry.stateBits);
    if (!root) Update(md, entry.times);
    if (entry.kind == CompoundEntry::Kind::Stream) return true;
    const auto children = SortedChildren(id, seen);
    if (!children) return false;
    for (const std::uint32_t child : *children)
        if (!HashMetadata(md, child, seen, depth + 1)) return false;
    return true;
}

std::optional<ByteBuffer> InstallerSubject::ContentDigest(DigestAlgorithm algorithm) const
{
    const EVP_MD* evp = EvpDigest(algorithm);
    MdContext md(EVP_MD_CTX_new());
    if (!evp || !md || !EVP_DigestInit_ex(md.get(), evp, nullptr)) return std::nullopt;
    if (extended_) {
        // The extended stream holds the metadata digest the signer saw; it must still be this one.
        MdContext meta(EVP_MD_CTX_new());
        std::vector<bool> seen(file_.Entries().size());
        ByteBuffer metadata(EVP_MD_get_size(evp));
        if (!meta || !EVP_DigestInit_ex(meta.get(), evp, nullptr) || !HashMetadata(meta.get(), 0, seen, 0) ||
            !EVP_DigestFinal_ex(meta.get(), metadata.data(), nullptr) || metadata != *extended_)
            return std::nullopt;
        Update(md.get(), metadata);
    }
    std::vector<bool> seen(file_.Entries().size());
    if (!HashContent(md.get(), 0, seen, 0)) return std::nullopt;
    ByteBuffer out(EVP_MD_get_size(evp));
    if (!EVP_DigestFinal_ex(md.get(), out.data(), nullptr)) return std::nullopt;
    return out;
}

}  // namespace Platform::Detail
