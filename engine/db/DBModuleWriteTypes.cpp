// What the write thread does for each write type.
#include <sqlite3.h>

#include "engine/db/DBLog.h"
#include "engine/db/DBModule.h"
#include "engine/db/WriteBind.h"

namespace TQ {
namespace {

// The rule that the inventory fills with every cached fingerprint.
constexpr std::int64_t kInventoryCategory = 10000;
constexpr std::int64_t kInventoryGroup = 1;
constexpr std::int64_t kInventoryRule = 1;

template <class Record>
const Record* As(const WriteRecord& record)
{
    return dynamic_cast<const Record*>(record.record);
}

}  // namespace

int DBModule::StepWrite(WriteStatement which)
{
    sqlite3_stmt* statement = writeStatements_[which];
    if (!statement) return SQLITE_MISUSE;
    return WriteBind::StepOnce(statement);
}

int DBModule::ExecuteRecord(const WriteRecord& record)
{
    switch (record.type) {
    case WriteInsertObject:
    case WriteInsertObjectUnflagged:
    case WriteInsertBareObject: {
        const auto* object = As<ObjectRecord>(record);
        if (!object) return SQLITE_MISUSE;
        int rc = SQLInsertObject(*object, record.type != WriteInsertBareObject);
        if (rc != SQLITE_OK) return rc;
        return SQLInsertVolume(*object, record.type == WriteInsertObjectUnflagged ? 0 : 1);
    }
    case WriteUpdateObject: {
        const auto* object = As<ObjectRecord>(record);
        return object ? SQLUpdateObject(*object) : SQLITE_MISUSE;
    }
    case WriteUpdateUsn: {
        const auto* usn = As<UsnUpdateRecord>(record);
        return usn ? SQLUpdateUsn(*usn) : SQLITE_MISUSE;
    }
    case WriteRuleFingerprint:
    case WriteRuleThumbprint:
    case WriteRulePathPattern:
    case WriteRulePath:
    case WriteRuleCmdline:
    case WriteRuleFlag:
    case WriteRuleProps:
    case WriteRulePid: {
        const auto* rule = As<RuleRecord>(record);
        return rule ? RunRule(record.type, *rule) : SQLITE_MISUSE;
    }
    case WriteDeletePid: {
        const auto* pid = As<ProcessIdRecord>(record);
        return pid ? RunDeletePid(*pid) : SQLITE_MISUSE;
    }
    case WriteDeleteAllPids: return StepWrite(WsDeleteAllPids);
    case WriteInventoryStats: {
        const auto* stats = As<InventoryStatsRecord>(record);
        return stats ? RunInventoryStats(*stats) : SQLITE_MISUSE;
    }
    case WriteDeleteRules: {
        const auto* rules = As<RuleDeleteRecord>(record);
        return rules ? RunDeleteRules(*rules) : SQLITE_MISUSE;
    }
    case WriteInventoryRule: return RunInventoryRule();
    case WriteShortname:
    case WriteDeleteShortname: {
        const auto* names = As<TextPairRecord>(record);
        if (!names) return SQLITE_MISUSE;
        if (record.type == WriteShortname) return RunTextStatement(WsInsertShortname, &names->first, &names->second);
        return RunTextStatement(WsDeleteShortname, &names->first, nullptr);
    }
    case WriteDiscardObject:
    case WriteCacheDefault: return SQLITE_OK;
    case WriteDeleteVolume:
    case WriteDeleteVolumeCache: {
        const auto* volume = As<VolumeRecord>(record);
        return volume ? RunVolumeDelete(record.type, *volume) : SQLITE_MISUSE;
    }
    default: return SQLITE_MISUSE;
    }
}

// Binds the rule key (category, group, rule, type) from firstIndex on.
int DBModule::BindRuleKey(sqlite3_stmt* statement, int firstIndex, const RuleRecord& rule)
{
    int rc = WriteBind::Int(statement, firstIndex, rule.categoryId);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, firstIndex + 1, rule.groupId);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, firstIndex + 2, rule.ruleId);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, firstIndex + 3, rule.type);
    return rc;
}

int DBModule::RunRule(std::uint32_t type, const RuleRecord& rule)
{
    sqlite3_stmt* insertRule = writeStatements_[WsInsertRule];
    int rc = BindRuleKey(insertRule, 1, rule);
    if (rc == SQLITE_OK) rc = WriteBind::Text(insertRule, 5, rule.name);
    if (rc == SQLITE_OK) rc = WriteBind::Int(insertRule, 6, static_cast<std::int64_t>(rule.status));
    if (rc == SQLITE_OK) rc = WriteBind::Text(insertRule, 7, rule.user);
    if (rc == SQLITE_OK) rc = WriteBind::Int(insertRule, 8, rule.inheritable ? 1 : 0);
    if (rc == SQLITE_OK) rc = WriteBind::Blob(insertRule, 9, rule.data);
    if (rc == SQLITE_OK) rc = StepWrite(WsInsertRule);
    if (rc != SQLITE_OK) return rc;

    WriteStatement which;
    bool withVolume = false;
    switch (type) {
    case WriteRuleFingerprint: which = WsInsertFingerprint; break;
    case WriteRuleThumbprint: which = rule.recursive ? WsInsertThumbprintRecursive : WsInsertThumbprint; break;
    case WriteRulePathPattern:
        which = rule.caseSensitive ? WsInsertCsPathPattern : WsInsertCiPathPattern;
        withVolume = true;
        break;
    case WriteRulePath:
        which = rule.caseSensitive ? WsInsertCsPath : WsInsertCiPath;
        withVolume = true;
        break;
    case WriteRuleCmdline:
        which = WsInsertCmdline;
        withVolume = true;
        break;
    case WriteRuleFlag: which = WsInsertFlag; break;
    case WriteRuleProps: which = WsInsertProps; break;
    default: which = WsInsertPid; break;
    }

    sqlite3_stmt* statement = writeStatements_[which];
    int index = 1;
    auto next = [&index] { return index++; };
    switch (type) {
    case WriteRuleFingerprint:
        rc = WriteBind::Int(statement, next(), rule.fileSize);
        if (rc == SQLITE_OK) rc = WriteBind::Blob(statement, next(), rule.fingerprint.data(), rule.fingerprint.size());
        break;
    case WriteRuleThumbprint:
        rc = WriteBind::Blob(statement, next(), rule.thumbprint.data(), rule.thumbprint.size());
        break;
    case WriteRulePathPattern:
    case WriteRulePath:
    case WriteRuleCmdline: rc = WriteBind::Text(statement, next(), rule.text); break;
    case WriteRuleFlag: rc = WriteBind::Int(statement, next(), rule.flag); break;
    case WriteRuleProps:
        for (const auto* version :
             {&rule.minFileVersion, &rule.maxFileVersion, &rule.minProductVersion, &rule.maxProductVersion})
            if (rc == SQLITE_OK) rc = WriteBind::Blob(statement, next(), *version);
        for (const auto* text : {&rule.publisher, &rule.productName, &rule.fileDescription})
            if (rc == SQLITE_OK) rc = WriteBind::Text(statement, next(), *text);
        break;
    default: rc = WriteBind::Int(statement, next(), rule.pid); break;
    }
    if (rc == SQLITE_OK && withVolume) rc = WriteBind::Int(statement, next(), rule.volumeType);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, next(), rule.incexcType);
    for (std::int64_t count : rule.exclusions)
        if (rc == SQLITE_OK) rc = WriteBind::Int(statement, next(), count);
    if (rc == SQLITE_OK) rc = BindRuleKey(statement, index, rule);
    if (rc != SQLITE_OK) return rc;
    return StepWrite(which);
}

int DBModule::RunDeletePid(const ProcessIdRecord& record)
{
    int rc = WriteBind::Int(writeStatements_[WsDeletePid], 1, static_cast<std::int64_t>(record.pid));
    return rc == SQLITE_OK ? StepWrite(WsDeletePid) : rc;
}

int DBModule::RunDeleteRules(const RuleDeleteRecord& record)
{
    sqlite3_stmt* statement = writeStatements_[WsDeleteRules];
    int rc = WriteBind::Int(statement, 1, record.categoryId);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, 2, record.type);
    return rc == SQLITE_OK ? StepWrite(WsDeleteRules) : rc;
}

int DBModule::RunInventoryStats(const InventoryStatsRecord& stats)
{
    sqlite3_stmt* statement = writeStatements_[WsInsertInventoryStats];
    int rc = SQLITE_OK;
    int index = 1;
    for (std::int64_t value : stats.startTime)
        if (rc == SQLITE_OK) rc = WriteBind::Int(statement, index++, value);
    if (rc == SQLITE_OK) rc = sqlite3_bind_double(statement, index++, stats.elapsed);
    for (std::int64_t value : stats.counts)
        if (rc == SQLITE_OK) rc = WriteBind::Int(statement, index++, value);
    return rc == SQLITE_OK ? StepWrite(WsInsertInventoryStats) : rc;
}

int DBModule::RunInventoryRule()
{
    RuleRecord rule;
    rule.categoryId = kInventoryCategory;
    rule.groupId = kInventoryGroup;
    rule.ruleId = kInventoryRule;
    rule.type = 1;
    rule.status = 2;
    rule.data.assign(4, 0);

    sqlite3_stmt* insertRule = writeStatements_[WsInsertRule];
    int rc = BindRuleKey(insertRule, 1, rule);
    if (rc == SQLITE_OK) rc = WriteBind::Text(insertRule, 5, rule.name);
    if (rc == SQLITE_OK) rc = WriteBind::Int(insertRule, 6, rule.status);
    if (rc == SQLITE_OK) rc = WriteBind::Text(insertRule, 7, rule.user);
    if (rc == SQLITE_OK) rc = WriteBind::Int(insertRule, 8, 0);
    if (rc == SQLITE_OK) rc = WriteBind::Blob(insertRule, 9, rule.data);
    if (rc == SQLITE_OK) rc = StepWrite(WsInsertRule);
    if (rc != SQLITE_OK) return rc;

    sqlite3_stmt* fill = writeStatements_[WsInsertInventoryFingerprints];
    rc = WriteBind::Int(fill, 1, kInventoryCategory);
    if (rc == SQLITE_OK) rc = WriteBind::Int(fill, 2, kInventoryGroup);
    if (rc == SQLITE_OK) rc = WriteBind::Int(fill, 3, kInventoryRule);
    return rc == SQLITE_OK ? StepWrite(WsInsertInventoryFingerprints) : rc;
}

int DBModule::RunTextStatement(WriteStatement which, const CX::WString* first, const CX::WString* second)
{
    sqlite3_stmt* statement = writeStatements_[which];
    int rc = WriteBind::Text(statement, 1, *first);
    if (rc == SQLITE_OK && second) rc = WriteBind::Text(statement, 2, *second);
    return rc == SQLITE_OK ? StepWrite(which) : rc;
}

}  // namespace TQ
