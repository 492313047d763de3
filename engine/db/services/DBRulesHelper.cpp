#include "engine/db/services/DBRulesHelper.h"

#include <sqlite3.h>

#include <cstring>

#include "cx/str/UtfConvert.h"
#include "engine/db/services/ColumnRead.h"

namespace TQ {
namespace {

enum class Criterion { CIPath, CSPath, CIPattern, CSPattern, CmdLine, Flag, Fingerprint, Props, Thumbprint, Recursive };

CX::WString Text16(sqlite3_stmt* row, int column) { return CX::ToWString(ColumnText16(row, column)); }

const std::uint8_t* Hash32Column(sqlite3_stmt* row, int column) { return ColumnBlobOfSize(row, column, 32); }

// A stored version: its first 8 bytes; a shorter or missing blob reads as 0 in the bytes it lacks.
std::uint64_t Version8(sqlite3_stmt* row, int column)
{
    std::uint64_t value = 0;
    const void* bytes = sqlite3_column_blob(row, column);
    int length = sqlite3_column_bytes(row, column);
    if (bytes && length > 0) std::memcpy(&value, bytes, length < 8 ? static_cast<std::size_t>(length) : 8);
    return value;
}

IDBRulesHelper::RuleRecord& FindOrCreate(sqlite3_stmt* row, IDBRulesHelper::RulesByCategory& rules)
{
    auto categoryId = static_cast<std::uint32_t>(sqlite3_column_int64(row, 0));
    auto groupId = static_cast<std::uint32_t>(sqlite3_column_int64(row, 1));
    auto ruleId = static_cast<std::uint32_t>(sqlite3_column_int64(row, 2));
    auto& byRule = rules[categoryId][groupId];
    const void* data = sqlite3_column_blob(row, 8);
    int dataLength = sqlite3_column_bytes(row, 8);
    auto found = byRule.find(ruleId);
    if (found != byRule.end()) {
        IDBRulesHelper::RuleRecord& record = found->second;
        if (record.data.empty() && data && dataLength > 0)
            record.data.assign(static_cast<const std::uint8_t*>(data),
                               static_cast<const std::uint8_t*>(data) + dataLength);
        return record;
    }
    IDBRulesHelper::RuleRecord& record = byRule[ruleId];
    record.categoryId = categoryId;
    record.groupId = groupId;
    record.ruleId = ruleId;
    const unsigned char* name = sqlite3_column_text(row, 3);
    if (name)
        record.name.assign(reinterpret_cast<const char*>(name), static_cast<std::size_t>(sqlite3_column_bytes(row, 3)));
    record.status = static_cast<std::uint32_t>(sqlite3_column_int64(row, 4));
    record.inheritable = sqlite3_column_int64(row, 5) != 0;
    record.type = static_cast<std::uint32_t>(sqlite3_column_int64(row, 6));
    if (data && dataLength > 0)
        record.data.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + dataLength);
    return record;
}

// Adds the row's criterion to its record; false when the row carries none (a hash of the wrong size).
bool AddCriterion(Criterion kind, sqlite3_stmt* row, IDBRulesHelper::RuleCriteria& criteria)
{
    using Helper = IDBRulesHelper;
    switch (kind) {
    case Criterion::CIPath:
    case Criterion::CSPath:
    case Criterion::CIPattern:
    case Criterion::CSPattern: {
        Helper::PathCriterion path;
        path.pattern = kind == Criterion::CIPattern || kind == Criterion::CSPattern ? 1 : 0;
        path.caseSensitive = kind == Criterion::CSPath || kind == Criterion::CSPattern ? 1 : 0;
        path.path = Text16(row, 10);
        path.volumeType = static_cast<std::uint32_t>(sqlite3_column_int64(row, 11));
        criteria.paths.push_back(std::move(path));
        return true;
    }
    case Criterion::CmdLine:
        criteria.cmdLines.push_back({Text16(row, 10), static_cast<std::uint32_t>(sqlite3_column_int64(row, 11))});
        return true;
    case Criterion::Flag: criteria.flags |= static_cast<std::uint64_t>(sqlite3_column_int64(row, 10)); return true;
    case Criterion::Fingerprint: {
        const std::uint8_t* hash = Hash32Column(row, 11);
        if (!hash) return false;
        Helper::FingerprintCriterion fingerprint;
        fingerprint.fileSize = sqlite3_column_int64(row, 10);
        std::memcpy(fingerprint.fingerprint.data(), hash, 32);
        criteria.fingerprints.push_back(fingerprint);
        return true;
    }
    case Criterion::Props: {
        Helper::PropsCriterion props;
        props.minFileVersion = Version8(row, 10);
        props.maxFileVersion = Version8(row, 11);
        props.minProductVersion = Version8(row, 12);
        props.maxProductVersion = Version8(row, 13);
        props.publisher = Text16(row, 14);
        props.productName = Text16(row, 15);
        props.fileDescription = Text16(row, 16);
        criteria.props.push_back(std::move(props));
        return true;
    }
    case Criterion::Thumbprint:
    case Criterion::Recursive: {
        const std::uint8_t* hash = Hash32Column(row, 10);
        if (!hash) return false;
        Helper::Hash32 thumbprint;
        std::memcpy(thumbprint.data(), hash, 32);
        (kind == Criterion::Thumbprint ? criteria.thumbprints : criteria.recursiveThumbprints).push_back(thumbprint);
        return true;
    }
    }
    return false;
}

void HandleRow(Criterion kind, sqlite3_stmt* row, IDBRulesHelper::RulesByCategory& rules)
{
    IDBRulesHelper::RuleRecord& record = FindOrCreate(row, rules);
    std::size_t element = sqlite3_column_int64(row, 9) == 1 ? IDBRulesHelper::kExclusion : IDBRulesHelper::kInclusion;
    if (!AddCriterion(kind, row, record.criteria[element])) return;
    std::u16string_view userText = ColumnText16(row, 7);
    CX::String converted;
    // A user name that does not convert keeps the row; only its text is lost.
    if (CX::Str::WideToUtf8(userText, converted).IsOk()) record.user = std::move(converted);
}

}  // namespace

IDBContext* DBRulesHelper::CreateContext(std::uint32_t index)
{
    switch (index) {
    case 0: return DBContext<GetCIPaths>::Create(db);
    case 1: return DBContext<GetCSPaths>::Create(db);
    case 2: return DBContext<GetCIPathPatterns>::Create(db);
    case 3: return DBContext<GetCSPathPatterns>::Create(db);
    case 4: return DBContext<GetCmdLines>::Create(db);
    case 5: return DBContext<GetFlags>::Create(db);
    case 6: return DBContext<GetFingerprints>::Create(db);
    case 7: return DBContext<GetProps>::Create(db);
    case 8: return DBContext<GetThumbprints>::Create(db);
    case 9: return DBContext<GetRecursiveThumbprints>::Create(db);
    case 10: return DBContext<GetAllRulesCountStmt>::Create(db);
    case 11: return DBContext<GetEditableRulesCountStmt>::Create(db);
    default: return nullptr;
    }
}

template <class Stmt>
CX::Status DBRulesHelper::RunCriteria(std::uint32_t index, std::int32_t ruleType, RulesByCategory& rules)
{
    Stmt* statement = Context<Stmt>(index);
    if (!statement)
        return CX::Status::FromFormat(CX::StatusCode::NotFound, "Context {1} not found for rules helper", index);
    CX::Status status = statement->BindInt(1, ruleType);
    if (status.IsError()) return status;
    auto kind = static_cast<Criterion>(index);
    status = RunQuery(*statement, [&] {
        HandleRow(kind, statement->Handle(), rules);
        return true;
    });
    return status.code == CX::StatusCode::NotFound ? CX::Status::Ok() : status;
}

CX::Status DBRulesHelper::GetRules(std::int32_t ruleType, RulesByCategory& rules)
{
    CX::Status status;
    (void)((status = RunCriteria<GetCIPaths>(0, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetCSPaths>(1, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetCIPathPatterns>(2, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetCSPathPatterns>(3, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetCmdLines>(4, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetFlags>(5, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetFingerprints>(6, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetProps>(7, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetThumbprints>(8, ruleType, rules)).IsOk() &&
           (status = RunCriteria<GetRecursiveThumbprints>(9, ruleType, rules)).IsOk());
    return status;
}

template <class Stmt>
CX::Status DBRulesHelper::Count(std::uint32_t index, std::int32_t ruleType, std::uint32_t& count)
{
    Stmt* statement = Context<Stmt>(index);
    if (!statement)
        return CX::Status::FromFormat(CX::StatusCode::NotFound, "Context {1} not found for rules helper", index);
    CX::Status status = statement->BindInt(1, ruleType);
    if (status.IsError()) return status;
    return RunQuery(*statement, [&] {
        count = static_cast<std::uint32_t>(sqlite3_column_int64(statement->Handle(), 0));
        return true;
    });
}

CX::Status DBRulesHelper::GetAllRulesCount(std::int32_t ruleType, std::uint32_t& count)
{
    return Count<GetAllRulesCountStmt>(10, ruleType, count);
}

CX::Status DBRulesHelper::GetEditableRulesCount(std::int32_t ruleType, std::uint32_t& count)
{
    return Count<GetEditableRulesCountStmt>(11, ruleType, count);
}

}  // namespace TQ
