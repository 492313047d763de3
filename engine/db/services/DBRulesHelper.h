#pragma once
#include "engine/db/services/DBService.h"
#include "engine/db/services/IDBRulesHelper.h"

namespace TQ {

#define TQ_RULES_CRITERIA_SQL(columns, join)                                                                         \
    "SELECT   [category_id],   [group_id],   [rule_id],   [name],   [status],   [inheritable],   [type],   [user], " \
    "  [data],   [incexc_type],   " columns " FROM [rules] [r] INNER JOIN " join                                     \
    " WHERE [type]=? AND  [category_id] <> 10000 AND [category_id] <> 9500;"

class DBRulesHelper final : public DBService, public IDBRulesHelper {
public:
    TQ_DB_STATEMENT(GetCIPaths,
                    TQ_RULES_CRITERIA_SQL("[path],   [volume_type]", "[cipaths] [cip] ON [r].[id]=[cip].[rule_xref]"));
    TQ_DB_STATEMENT(GetCSPaths,
                    TQ_RULES_CRITERIA_SQL("[path],   [volume_type]", "[cspaths] [csp] ON [r].[id]=[csp].[rule_xref]"));
    TQ_DB_STATEMENT(GetCIPathPatterns, TQ_RULES_CRITERIA_SQL("[pathpattern],   [volume_type]",
                                                             "[cipathpatterns] [cipp] ON [r].[id]=[cipp].[rule_xref]"));
    TQ_DB_STATEMENT(GetCSPathPatterns, TQ_RULES_CRITERIA_SQL("[pathpattern],   [volume_type]",
                                                             "[cspathpatterns] [cspp] ON [r].[id]=[cspp].[rule_xref]"));
    TQ_DB_STATEMENT(GetCmdLines, TQ_RULES_CRITERIA_SQL("[cmdline],   [volume_type]",
                                                       "[cmdlines] [cl] ON [r].[id]=[cl].[rule_xref]"));
    TQ_DB_STATEMENT(GetFlags, TQ_RULES_CRITERIA_SQL("[flag]", "[flags] [f] ON [r].[id]=[f].[rule_xref]"));
    TQ_DB_STATEMENT(GetFingerprints, TQ_RULES_CRITERIA_SQL("[file_size],   [fingerprint]",
                                                           "[fingerprints] [f] ON [r].[id]=[f].[rule_xref]"));
    TQ_DB_STATEMENT(GetProps, TQ_RULES_CRITERIA_SQL("[min_file_version],   [max_file_version],   "
                                                    "[min_product_version],   [max_product_version],   [publisher],   "
                                                    "[product_name],   [file_description]",
                                                    "[props] [p] ON [r].[id]=[p].[rule_xref]"));
    TQ_DB_STATEMENT(GetThumbprints,
                    TQ_RULES_CRITERIA_SQL("[thumbprint]", "[thumbprints] [t] ON [r].[id]=[t].[rule_xref]"));
    TQ_DB_STATEMENT(GetRecursiveThumbprints,
                    TQ_RULES_CRITERIA_SQL("[thumbprint]", "[thumbprints_recursive] [t] ON [r].[id]=[t].[rule_xref]"));
    TQ_DB_STATEMENT(GetAllRulesCountStmt, "SELECT count([id]) FROM [rules] WHERE [type]=?;");
    TQ_DB_STATEMENT(GetEditableRulesCountStmt,
                    "SELECT count([id]) FROM [rules] WHERE [type]=? AND  [category_id] <> 10000 AND [category_id] "
                    "<> 9500;");

    const char* Name() const override { return kServiceName; }
    void* GetInterface() override { return static_cast<IDBRulesHelper*>(this); }
    void Release() override { delete this; }
    CX::Status Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor) override
    {
        return InitWithoutTables(database, commandProcessor);
    }
    IDBContext* CreateContext(std::uint32_t index) override;

    CX::Status GetRules(std::int32_t ruleType, RulesByCategory& rules) override;
    CX::Status GetAllRulesCount(std::int32_t ruleType, std::uint32_t& count) override;
    CX::Status GetEditableRulesCount(std::int32_t ruleType, std::uint32_t& count) override;

private:
    template <class Stmt>
    CX::Status RunCriteria(std::uint32_t index, std::int32_t ruleType, RulesByCategory& rules);
    template <class Stmt>
    CX::Status Count(std::uint32_t index, std::int32_t ruleType, std::uint32_t& count);
};

#undef TQ_RULES_CRITERIA_SQL

}  // namespace TQ
