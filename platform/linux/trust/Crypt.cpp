// Trust-list contexts over catalog bytes: thin adapters over the catalog reader.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Crypt.h"
#include "platform/Errors.h"
#include "platform/linux/FileTime.h"
#include "platform/linux/trust/CatalogReader.h"
#include "platform/linux/trust/ProviderState.h"

namespace Platform {
namespace {

using Detail::ByteSpan;

BYTE* Mutable(ByteSpan s) { return const_cast<BYTE*>(s.data()); }
CRYPT_DATA_BLOB Blob(ByteSpan s) { return {static_cast<DWORD>(s.size()), s.empty() ? nullptr : Mutable(s)}; }

class CtlContextObject {
public:
    CtlContextObject(std::vector<std::uint8_t> owned, ByteSpan bytes, Detail::CatalogReader reader, DWORD encoding,
                     bool sorted)
        : owned_(std::move(owned)), reader_(std::move(reader))
    {
        info_.dwVersion = reader_.Version();
        for (ByteSpan oid : reader_.SubjectUsage()) usageText_.push_back(Text(oid));
        for (std::string* s : usageText_) usagePointers_.push_back(s->data());
        info_.SubjectUsage = {static_cast<DWORD>(usagePointers_.size()),
                              usagePointers_.empty() ? nullptr : usagePointers_.data()};
        info_.ListIdentifier = Blob(reader_.ListIdentifier());
        // The platform keeps integers little-endian in its blobs.
        sequenceNumber_.assign(reader_.SequenceNumber().rbegin(), reader_.SequenceNumber().rend());
        info_.SequenceNumber = {static_cast<DWORD>(sequenceNumber_.size()),
                                sequenceNumber_.empty() ? nullptr : sequenceNumber_.data()};
        info_.ThisUpdate = Detail::FileTimeFromUnix(reader_.ThisUpdate());
        if (reader_.NextUpdate()) info_.NextUpdate = Detail::FileTimeFromUnix(*reader_.NextUpdate());
        info_.SubjectAlgorithm = {Text(reader_.SubjectAlgorithm())->data(), Blob(reader_.SubjectAlgorithmParameters())};
        FillExtensions();
        if (!sorted) FillEntries();

        context_.dwMsgAndCertEncodingType = encoding;
        context_.pbCtlEncoded = Mutable(bytes);
        context_.cbCtlEncoded = static_cast<DWORD>(bytes.size());
        context_.pCtlInfo = &info_;
        context_.pbCtlContent = Mutable(reader_.Content());
        context_.cbCtlContent = static_cast<DWORD>(reader_.Content().size());
    }
    CtlContextObject(const CtlContextObject&) = delete;
    CtlContextObject& operator=(const CtlContextObject&) = delete;

    const CTL_CONTEXT* Context() const { return &context_; }
    const Detail::CatalogReader& Reader() const { return reader_; }

private:
    std::string* Text(ByteSpan oid) { return &strings_.emplace_back(Detail::OidToText(oid)); }

    void FillExtensions()
    {
        Detail::DerReader r(reader_.Extensions());
        while (auto extension = r.Read(Detail::Tag::Sequence)) {
            Detail::DerReader e(extension->content);
            auto oid = e.Read(Detail::Tag::Oid);
            auto critical = e.ReadOptional(Detail::Tag::Boolean);
            auto value = e.Read(Detail::Tag::OctetString);
            if (!oid || !value) break;
            const BOOL isCritical = critical && !critical->content.empty() && critical->content[0] != 0;
            extensions_.push_back({Text(oid->content)->data(), isCritical, Blob(value->content)});
        }
        info_.cExtension = static_cast<DWORD>(extensions_.size());
        info_.rgExtension = extensions_.empty() ? nullptr : extensions_.data();
    }

    void FillEntries()
    {
        std::size_t next = 0;
        for (std::size_t at = 0; auto member = reader_.MemberAt(at, &next); at = next) {
            std::vector<CRYPT_ATTRIBUTE>& attributes = attributes_.emplace_back();
            if (auto set = Detail::ReadSingle(member->attributes, Detail::Tag::Set)) {
                if (auto parsed = Detail::ParseAttributes(set->content)) {
                    for (const Detail::AttributeView& a : *parsed) {
                        std::vector<CRYPT_DATA_BLOB>& values = values_.emplace_back();
                        for (ByteSpan v : a.values) values.push_back(Blob(v));
                        attributes.push_back({Text(a.type)->data(), static_cast<DWORD>(values.size()),
                                              values.empty() ? nullptr : values.data()});
                    }
                }
            }
            entries_.push_back({Blob(member->identifier), static_cast<DWORD>(attributes.size()),
                                attributes.empty() ? nullptr : attributes.data()});
        }
        info_.cCTLEntry = static_cast<DWORD>(entries_.size());
        info_.rgCTLEntry = entries_.empty() ? nullptr : entries_.data();
    }

    std::vector<std::uint8_t> owned_;
    Detail::CatalogReader reader_;
    CTL_CONTEXT context_{};
    CTL_INFO info_{};
    std::deque<std::string> strings_;
    std::vector<std::string*> usageText_;
    std::vector<char*> usagePointers_;
    std::vector<BYTE> sequenceNumber_;
    std::vector<CERT_EXTENSION> extensions_;
    std::vector<CTL_ENTRY> entries_;
    std::deque<std::vector<CRYPT_ATTRIBUTE>> attributes_;
    std::deque<std::vector<CRYPT_DATA_BLOB>> values_;
};

// Contexts handed out, so that an unknown or doubly freed pointer is refused, not dereferenced.
struct Registry {
    std::mutex lock;
    std::unordered_map<const CTL_CONTEXT*, std::shared_ptr<CtlContextObject>> contexts;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

std::shared_ptr<CtlContextObject> Find(const CTL_CONTEXT* ctl)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.contexts.find(ctl);
    return it == r.contexts.end() ? nullptr : it->second;
}

}  // namespace

const void* CertCreateContext(DWORD contextType, DWORD encodingType, const BYTE* encoded, DWORD encodedSize,
                              DWORD flags, void*)
{
    if (contextType != CERT_STORE_CTL_CONTEXT || !encoded || encodedSize == 0 ||
        !(encodingType & (X509_ASN_ENCODING | PKCS_7_ASN_ENCODING))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::uint8_t> owned;
    ByteSpan bytes(encoded, encodedSize);
    if (!(flags & CERT_CREATE_CONTEXT_NOCOPY_FLAG)) {
        owned.assign(encoded, encoded + encodedSize);
        bytes = owned;
    }
    DWORD error = 0;
    auto reader = Detail::CatalogReader::Parse(bytes, &error);
    if (!reader) {
        SetLastError(error);
        return nullptr;
    }
    auto object = std::make_shared<CtlContextObject>(std::move(owned), bytes, std::move(*reader), encodingType,
                                                     (flags & CERT_CREATE_CONTEXT_SORTED_FLAG) != 0);
    const CTL_CONTEXT* context = object->Context();
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.contexts.emplace(context, std::move(object));
    return context;
}

BOOL CertEnumSubjectInSortedCTL(const CTL_CONTEXT* ctl, void** nextSubject, CRYPT_DER_BLOB* subjectIdentifier,
                                CRYPT_DER_BLOB* encodedAttributes)
{
    auto object = Find(ctl);
    if (!object || !nextSubject) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The cursor is a position inside the subjects; one that is not is treated as the end.
    const ByteSpan subjects = object->Reader().Subjects();
    std::size_t offset = 0;
    if (*nextSubject) {
        const auto* cursor = static_cast<const BYTE*>(*nextSubject);
        if (subjects.empty() || cursor < subjects.data() || cursor > subjects.data() + subjects.size()) {
            SetLastError(CRYPT_E_NOT_FOUND);
            return 0;
        }
        offset = static_cast<std::size_t>(cursor - subjects.data());
    }
    std::size_t next = 0;
    auto member = object->Reader().MemberAt(offset, &next);
    if (!member) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return 0;
    }
    if (subjectIdentifier) *subjectIdentifier = Blob(member->identifier);
    if (encodedAttributes) *encodedAttributes = Blob(member->attributes);
    *nextSubject = Mutable(subjects.subspan(next));
    return 1;
}

BOOL CertFreeCTLContext(const CTL_CONTEXT* ctl)
{
    if (!ctl) return 1;
    std::shared_ptr<CtlContextObject> doomed;  // destroyed outside the lock
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.contexts.find(ctl);
    if (it == r.contexts.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    doomed = std::move(it->second);
    r.contexts.erase(it);
    return 1;
}

}  // namespace Platform
