#include "engine/db/services/DBInventory.h"

#include <sqlite3.h>

#include <cstring>

#include "cx/log/Levels.h"
#include "cx/str/HexBinStr.h"
#include "cx/str/UtfConvert.h"
#include "engine/db/DBModule.h"
#include "engine/db/IEngine.h"
#include "engine/db/WriteRecords.h"
#include "engine/db/services/InventoryAccumulator.h"
#include "engine/modules/ICertificateModule.h"
#include "engine/modules/IPathModule.h"
#include "engine/support/EngineLog.h"

namespace TQ {
namespace {

// Stored [signing_level] values by filter bit.
constexpr std::int64_t kSigningLevels[10] = {0, 1, 2, 4, 6, 7, 8, 11, 12, 14};
// Stored [file_type] values by filter bit (bit 3 is type 4).
constexpr std::int64_t kFileTypes[4] = {0, 1, 2, 4};

// The bytes of a hexadecimal filter text; characters that are no digits decode as the codec makes them.
struct DecodedHex {
    std::uint8_t bytes[40] = {};
};

DecodedHex DecodeHex(const char16_t* text, std::uint32_t digits)
{
    DecodedHex decoded;
    CX::String narrow;
    if (text && CX::Str::WideToUtf8(text, -1, narrow).IsOk()) {
        narrow.resize(digits, '0');
        CX::Str::HexBinStr hex;
        (void)hex.Decode(narrow.data(), digits, decoded.bytes, digits / 2);
    }
    return decoded;
}

class FilterBinder {
public:
    FilterBinder(DBBaseStatement& statement) : statement_(statement) {}

    bool Null(int index) { return Check(statement_.BindNull(index)); }
    bool Int(int index, std::int64_t value) { return Check(statement_.BindInt(index, value)); }
    bool Text(int index, const char16_t* text) { return Check(statement_.BindWText1(index, text ? text : u"")); }
    bool Blob(int index, const void* bytes, int length) { return Check(statement_.BindBlob(index, bytes, length)); }
    CX::Status Result() const { return result_; }

private:
    bool Check(CX::Status status)
    {
        if (status.IsError()) result_ = status;
        return status.IsOk();
    }

    DBBaseStatement& statement_;
    CX::Status result_;
};

// Binds ?1 to ?27 in order; buffers holds the blobs until the statement has been reset.
CX::Status BindFilter(DBBaseStatement& statement, const InventoryFilter* filter, DecodedHex& fingerprint,
                      DecodedHex& thumbprint, std::array<std::uint8_t, 8> (&versions)[4])
{
    FilterBinder bind(statement);
    const InventoryFilter none{};
    const InventoryFilter& f = filter ? *filter : none;
    auto has = [&](std::uint32_t bit) { return filter && (f.mask & bit) != 0; };

    bool ok = (has(InventoryByMinFileSize) ? bind.Int(1, f.minFileSize) : bind.Null(1)) &&
              (has(InventoryByMaxFileSize) ? bind.Int(2, f.maxFileSize) : bind.Null(2)) &&
              (has(InventoryByPath) ? bind.Text(3, f.path) : bind.Null(3)) &&
              (!has(InventoryByPath) && has(InventoryByPathPattern) ? bind.Text(4, f.path) : bind.Null(4));
    if (ok) {
        if (has(InventoryByFingerprint)) {
            fingerprint = DecodeHex(f.fingerprint, 80);
            ok = bind.Blob(5, fingerprint.bytes + 8, 32);
        } else {
            ok = bind.Null(5);
        }
    }
    ok = ok && (has(InventoryByFileDescription) ? bind.Text(6, f.fileDescription) : bind.Null(6)) &&
         (has(InventoryByProductName) ? bind.Text(7, f.productName) : bind.Null(7)) &&
         (has(InventoryByPublisher) ? bind.Text(8, f.publisher) : bind.Null(8));
    const std::uint32_t versionBits[4] = {InventoryByMinFileVersion, InventoryByMaxFileVersion,
                                          InventoryByMinProductVersion, InventoryByMaxProductVersion};
    const std::uint16_t* versionWords[4] = {f.minFileVersion, f.maxFileVersion, f.minProductVersion,
                                            f.maxProductVersion};
    for (int i = 0; ok && i < 4; ++i) {
        if (!has(versionBits[i])) {
            ok = bind.Null(9 + i);
            continue;
        }
        VersionParts parts;
        std::memcpy(parts.parts, versionWords[i], sizeof parts.parts);
        versions[i] = PackVersion(parts);
        ok = bind.Blob(9 + i, versions[i].data(), 8);
    }
    if (ok) {
        if (has(InventoryByThumbprint)) {
            thumbprint = DecodeHex(f.thumbprint, 64);
            ok = bind.Blob(13, thumbprint.bytes, 32);
        } else {
            ok = bind.Null(13);
        }
    }
    for (int i = 0; ok && i < 4; ++i) {
        if (!has(InventoryByFileType))
            ok = bind.Null(14 + i);
        else
            ok = bind.Int(14 + i, (f.fileTypes >> i) & 1 ? kFileTypes[i] : -1);
    }
    for (int i = 0; ok && i < 10; ++i) {
        if (!has(InventoryBySigningLevel))
            ok = bind.Null(18 + i);
        else
            ok = bind.Int(18 + i, (f.signingLevels >> i) & 1 ? kSigningLevels[i] : -1);
    }
    return bind.Result();
}

}  // namespace

CX::Status DBInventory::GetObjects(InventoryCallback callback, void* context, const InventoryFilter* filter)
{
    if (CX::Log::Logger::Instance().IsEnabled(CX::Log::LevelDebug))
        EngineLog::Write(CX::Log::LevelDebug, "DBInventory", "Enter GetObjects {1}",
                         filter ? static_cast<std::int64_t>(filter->mask) : std::int64_t{-1});
    if (!callback) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "No inventory callback");

    InventoryAccumulator::Modules modules;
    if (engine) {
        modules.path = dynamic_cast<IPathModule*>(engine->GetModule(IPathModule::kName));
        modules.database = dynamic_cast<DBModule*>(engine->GetModule("TQ.DB"));
        modules.certificates = dynamic_cast<ICertificateModule*>(engine->GetModule(ICertificateModule::kName));
    }
    InventoryAccumulator objects(modules, callback, context);

    SelectObjectsStatement* statement = Context<SelectObjectsStatement>(0);
    if (!statement) return CX::Status::FromText(CX::StatusCode::NotFound, "");

    DecodedHex fingerprint, thumbprint;
    std::array<std::uint8_t, 8> versions[4];
    CX::Status status = BindFilter(*statement, filter, fingerprint, thumbprint, versions);
    if (status.IsError()) {
        (void)statement->Reset();
        return status;
    }
    bool stopped = false;
    status = RunQuery(*statement, [&] {
        stopped = !objects.OnRow(statement->Handle());
        return !stopped;
    });
    if (status.IsError()) return status;
    if (stopped || !objects.Finish()) return CX::Status::FromText(CX::StatusCode::SystemCallFailed, "");
    return CX::Status::Ok();
}

}  // namespace TQ
