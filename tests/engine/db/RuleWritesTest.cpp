#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/db/SignatureList.h"
#include "tests/engine/db/DBTestSupport.h"

namespace {

using DBTest::Rows;
using DBTest::Scalar;

TQ::Digest Digest(std::uint8_t fill)
{
    TQ::Digest digest;
    digest.fill(fill);
    return digest;
}

const TQ::Digest kFingerprint = Digest(0xF1);
const TQ::Digest kSigner = Digest(0x51);
const TQ::Digest kIssuer = Digest(0x52);
const TQ::Digest kRoot = Digest(0x53);

// One rule record: the rule key and columns, and the criterion of the write type.
struct Rule {
    Rule(std::int64_t ruleId, std::uint32_t writeType, std::function<void(TQ::RuleRecord&)> criterion,
         std::int64_t incexc = 0, std::int32_t type = 1, std::uint32_t status = 1, std::u16string user = {},
         std::vector<TQ::ExclusionKind> exclusions = {})
        : ruleId(ruleId),
          writeType(writeType),
          criterion(std::move(criterion)),
          incexc(incexc),
          type(type),
          status(status),
          user(std::move(user)),
          exclusions(std::move(exclusions))
    {}

    std::int64_t ruleId;
    std::uint32_t writeType;
    std::function<void(TQ::RuleRecord&)> criterion;
    std::int64_t incexc;
    std::int32_t type;
    std::uint32_t status;
    std::u16string user;
    std::vector<TQ::ExclusionKind> exclusions;
};

class RuleWritesTest : public DBTest::EngineModuleTest {
protected:
    void SetUp() override
    {
        DBTest::EngineModuleTest::SetUp();
        DBTest::FlushEveryEntry(*module);
    }

    void Write(const Rule& rule)
    {
        auto* record = new TQ::RuleRecord();
        record->categoryId = 1;
        record->groupId = 1;
        record->ruleId = rule.ruleId;
        record->name = u"rule";
        record->type = rule.type;
        record->status = rule.status;
        record->user = CX::ToWString(rule.user);
        record->inheritable = true;
        record->data = {0xDA, static_cast<std::uint8_t>(rule.ruleId)};
        record->incexcType = rule.incexc;
        for (TQ::ExclusionKind kind : rule.exclusions) record->exclusions[kind] = 1;
        rule.criterion(*record);
        ASSERT_TRUE(module->QueueWriteRecord(rule.writeType, record).IsOk());
    }

    // The file the rules are matched against; tests change single properties.
    struct File {
        std::u16string user = u"ALICE";
        std::int32_t type = 1;
        TQ::Digest fingerprint = kFingerprint;
        std::int64_t flags = 0x1;
        std::vector<TQ::Digest> chain = {kSigner, kIssuer, kRoot};
        std::u16string path = u"C:\\Dir\\App.exe";
        std::int64_t volumeMask = 0x1;
        std::u16string cmdline = u"app.exe --safe";
        std::int64_t pid = 42;
        std::vector<std::uint8_t> fileVersion = {1, 5};
        std::vector<std::uint8_t> productVersion = {2, 0};
        std::u16string publisher = u"Contoso Ltd";
        std::u16string productName = u"App";
        std::u16string description = u"The app";
    };

    std::vector<std::int64_t> Match(const File& file, bool single = false)
    {
        TQ::ThreadContext* context = nullptr;
        EXPECT_TRUE(module->GetThreadContext(context).IsOk());
        sqlite3_stmt* query = context->mainStatements[single ? TQ::RsSelectSingleRule : TQ::RsSelectRules];
        TQ::SignatureListBlob signatures;
        std::vector<std::uint8_t> chain;
        for (const TQ::Digest& digest : file.chain) chain.insert(chain.end(), digest.begin(), digest.end());
        signatures.AddSignature(chain.data(), static_cast<std::uint32_t>(file.chain.size()));

        auto text = [&](int index, const std::u16string& value) {
            sqlite3_bind_text16(query, index, value.data(), static_cast<int>(value.size() * 2), SQLITE_STATIC);
        };
        text(1, file.user);
        sqlite3_bind_int64(query, 2, file.type);
        sqlite3_bind_blob(query, 3, file.fingerprint.data(), 32, SQLITE_STATIC);
        sqlite3_bind_int64(query, 4, file.flags);
        sqlite3_bind_blob(query, 5, signatures.Data(), static_cast<int>(signatures.Size()), SQLITE_STATIC);
        text(6, file.path);
        sqlite3_bind_int64(query, 7, file.volumeMask);
        text(8, file.cmdline);
        sqlite3_bind_int64(query, 9, file.pid);
        sqlite3_bind_blob(query, 10, file.fileVersion.data(), static_cast<int>(file.fileVersion.size()), SQLITE_STATIC);
        sqlite3_bind_blob(query, 11, file.productVersion.data(), static_cast<int>(file.productVersion.size()),
                          SQLITE_STATIC);
        text(12, file.publisher);
        text(13, file.productName);
        text(14, file.description);

        std::vector<std::int64_t> rules;
        int rc;
        while ((rc = sqlite3_step(query)) == SQLITE_ROW) rules.push_back(sqlite3_column_int64(query, 3));
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(Main());
        sqlite3_reset(query);
        sqlite3_clear_bindings(query);
        return rules;
    }
};

auto Fingerprint(const TQ::Digest& digest)
{
    return [digest](TQ::RuleRecord& r) {
        r.fileSize = 10;
        r.fingerprint = digest;
    };
}
auto Thumbprint(const TQ::Digest& digest, bool recursive)
{
    return [digest, recursive](TQ::RuleRecord& r) {
        r.thumbprint = digest;
        r.recursive = recursive;
    };
}
auto Text(std::u16string text, bool caseSensitive = false, std::int64_t volumeType = 1)
{
    return [text, caseSensitive, volumeType](TQ::RuleRecord& r) {
        r.text = CX::ToWString(text);
        r.caseSensitive = caseSensitive;
        r.volumeType = volumeType;
    };
}
auto Flag(std::int64_t flag)
{
    return [flag](TQ::RuleRecord& r) { r.flag = flag; };
}
auto Pid(std::int64_t pid)
{
    return [pid](TQ::RuleRecord& r) { r.pid = pid; };
}
auto Props(std::u16string publisher)
{
    return [publisher](TQ::RuleRecord& r) {
        r.minFileVersion = {1, 0};
        r.maxFileVersion = {1, 9};
        r.minProductVersion = {2, 0};
        r.maxProductVersion = {2, 0};
        r.publisher = CX::ToWString(publisher);
        r.productName = u"*";
        r.fileDescription = u"the*";
    };
}

// The stored blob of version a.b.c.d; a version resource hands the low word's halves over as d, c.
std::vector<std::uint8_t> Version(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d)
{
    TQ::VersionParts parts;
    parts.parts[0] = a;
    parts.parts[1] = b;
    parts.parts[2] = d;
    parts.parts[3] = c;
    const auto packed = TQ::PackVersion(parts);
    return {packed.begin(), packed.end()};
}

TEST_F(RuleWritesTest, VersionBoundsCompareInVersionOrder)
{
    auto bounds = [](std::vector<std::uint8_t> low, std::vector<std::uint8_t> high) {
        return [low, high](TQ::RuleRecord& r) {
            r.minFileVersion = low;
            r.maxFileVersion = high;
            r.minProductVersion = Version(0, 0, 0, 0);
            r.maxProductVersion = Version(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
            r.publisher = r.productName = r.fileDescription = u"*";
        };
    };
    Write({1, TQ::WriteRuleProps, bounds(Version(1, 0, 0, 0), Version(2, 0, 0, 0))});
    Write({2, TQ::WriteRuleProps, bounds(Version(1, 0, 0, 0), Version(3, 0, 0, 5))});
    Write({3, TQ::WriteRuleProps, bounds(Version(10, 0, 19041, 1), Version(10, 0, 19041, 65535))});
    Write({4, TQ::WriteRuleProps, bounds(Version(0x8000, 0, 0, 0), Version(0xFFFF, 0, 0, 0))});

    struct Case {
        std::vector<std::uint8_t> version;
        std::vector<std::int64_t> rules;
    };
    const Case cases[] = {
        {Version(1, 5, 0, 0), {1, 2}},     {Version(0, 0, 0, 1), {}},      {Version(1, 0, 0, 0), {1, 2}},
        {Version(2, 0, 0, 0), {1, 2}},     {Version(2, 0, 0, 1), {2}},     {Version(3, 0, 0, 6), {}},
        {Version(10, 0, 19041, 256), {3}}, {Version(10, 0, 19042, 0), {}}, {Version(0x9000, 1, 0, 0), {4}},
    };
    for (const Case& c : cases) {
        File file;
        file.fileVersion = c.version;
        file.productVersion = Version(5, 0, 0, 0);
        EXPECT_EQ(Match(file), c.rules) << ::testing::PrintToString(c.version);
    }
}

TEST_F(RuleWritesTest, IncludeCriteriaOfEveryKind)
{
    const Rule rules[] = {
        {1, TQ::WriteRuleFingerprint, Fingerprint(kFingerprint)},
        {2, TQ::WriteRuleThumbprint, Thumbprint(kSigner, false)},
        {3, TQ::WriteRuleThumbprint, Thumbprint(kIssuer, false)},  // issuers need the recursive table
        {4, TQ::WriteRuleThumbprint, Thumbprint(kRoot, true)},
        {5, TQ::WriteRuleFlag, Flag(0x1)},
        {6, TQ::WriteRulePid, Pid(42)},
        {7, TQ::WriteRulePath, Text(u"c:\\dir\\app.exe")},
        {8, TQ::WriteRulePath, Text(u"c:\\dir\\app.exe", true)},  // case-sensitive: no match
        {9, TQ::WriteRulePath, Text(u"C:\\Dir\\App.exe", true)},
        {10, TQ::WriteRulePathPattern, Text(u"c:\\dir\\*.exe")},
        {11, TQ::WriteRulePathPattern, Text(u"C:\\DIR\\*.EXE", true)},  // no match
        {12, TQ::WriteRuleCmdline, Text(u"*--SAFE*")},
        {13, TQ::WriteRuleProps, Props(u"contoso*")},
        {14, TQ::WriteRuleProps, Props(u"fabrikam*")},                                 // no match
        {15, TQ::WriteRulePath, Text(u"C:\\Dir\\App.exe", false, 0x2)},                // other volume type
        {16, TQ::WriteRuleFingerprint, Fingerprint(kFingerprint), 0, 1, 0},            // inactive
        {17, TQ::WriteRuleFingerprint, Fingerprint(kFingerprint), 0, 2},               // other type
        {18, TQ::WriteRuleFingerprint, Fingerprint(kFingerprint), 0, 1, 1, u"alice"},  // user under NOCASE
        {19, TQ::WriteRuleFingerprint, Fingerprint(kFingerprint), 0, 1, 1, u"bob"},    // another user
        {20, TQ::WriteRuleFingerprint, Fingerprint(Digest(0x00))},
    };
    for (const Rule& rule : rules) Write(rule);
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [rules]"), 20);

    File file;
    EXPECT_EQ(Match(file), (std::vector<std::int64_t>{1, 2, 4, 5, 6, 7, 9, 10, 12, 13, 18}));
    EXPECT_EQ(Match(file, true), std::vector<std::int64_t>{1});

    File elsewhere;
    elsewhere.fingerprint = Digest(0x77);
    elsewhere.chain = {kIssuer, kRoot};
    elsewhere.flags = 0x8;
    elsewhere.pid = 1;
    elsewhere.path = u"C:\\Dir\\Sub\\App.exe";
    elsewhere.cmdline = u"app.exe";
    elsewhere.fileVersion = {3, 0};
    // Its signer is the issuer of the first file.
    EXPECT_EQ(Match(elsewhere), (std::vector<std::int64_t>{3, 4}));
}

TEST_F(RuleWritesTest, ExclusionsOfEveryKindRemoveTheirRule)
{
    // Every rule includes the file by its flag; each excludes it by one other criterion.
    struct Exclusion {
        std::uint32_t writeType;
        TQ::ExclusionKind kind;
        std::function<void(TQ::RuleRecord&)> matching;
        std::function<void(TQ::RuleRecord&)> other;
    };
    const Exclusion exclusions[] = {
        {TQ::WriteRuleFlag, TQ::ExcludeFlags, Flag(0x1), Flag(0x10)},
        {TQ::WriteRuleFingerprint, TQ::ExcludeFingerprints, Fingerprint(kFingerprint), Fingerprint(Digest(9))},
        {TQ::WriteRuleThumbprint, TQ::ExcludeThumbprints, Thumbprint(kSigner, false), Thumbprint(kRoot, false)},
        {TQ::WriteRuleThumbprint, TQ::ExcludeThumbprintsRecursive, Thumbprint(kRoot, true),
         Thumbprint(Digest(9), true)},
        {TQ::WriteRulePath, TQ::ExcludeCiPaths, Text(u"C:\\DIR\\APP.EXE"), Text(u"C:\\DIR\\OTHER.EXE")},
        {TQ::WriteRulePath, TQ::ExcludeCsPaths, Text(u"C:\\Dir\\App.exe", true), Text(u"C:\\DIR\\APP.EXE", true)},
        {TQ::WriteRulePathPattern, TQ::ExcludeCiPathPatterns, Text(u"**\\APP.*"), Text(u"**\\OTHER.*")},
        {TQ::WriteRulePathPattern, TQ::ExcludeCsPathPatterns, Text(u"**\\App.*", true), Text(u"**\\APP.*", true)},
        {TQ::WriteRuleCmdline, TQ::ExcludeCmdlines, Text(u"*--safe"), Text(u"*--unsafe")},
        {TQ::WriteRulePid, TQ::ExcludePids, Pid(42), Pid(43)},
        {TQ::WriteRuleProps, TQ::ExcludeProps, Props(u"Contoso*"), Props(u"Fabrikam*")},
    };
    std::int64_t id = 100;
    std::vector<std::int64_t> kept;
    for (const Exclusion& exclusion : exclusions) {
        for (bool matches : {true, false}) {
            ++id;
            Write({id, TQ::WriteRuleFlag, Flag(0x1), 0, 1, 1, u"", {exclusion.kind}});
            Write({id, exclusion.writeType, matches ? exclusion.matching : exclusion.other, 1});
            if (!matches) kept.push_back(id);
        }
    }
    // An exclusion row that its include row does not count is not consulted.
    Write({200, TQ::WriteRuleFlag, Flag(0x1)});
    Write({200, TQ::WriteRulePid, Pid(42), 1});
    kept.push_back(200);

    EXPECT_EQ(Match(File{}), kept);
}

TEST_F(RuleWritesTest, PathIncludeBranchesChooseWhichPathTheirExclusionsSee)
{
    // In the case-insensitive path branch the ci exclusions see the rule's own path...
    Write({1, TQ::WriteRulePath, Text(u"c:\\dir\\app.exe"), 0, 1, 1, u"", {TQ::ExcludeCiPathPatterns}});
    Write({1, TQ::WriteRulePathPattern, Text(u"C:\\DIR\\*"), 1});
    // ...while the cs exclusions see the file's path as given.
    Write({2, TQ::WriteRulePath, Text(u"c:\\dir\\app.exe"), 0, 1, 1, u"", {TQ::ExcludeCsPaths}});
    Write({2, TQ::WriteRulePath, Text(u"c:\\dir\\app.exe", true), 1});
    Write({3, TQ::WriteRulePath, Text(u"C:\\Dir\\App.exe", true), 0, 1, 1, u"", {TQ::ExcludeCsPathPatterns}});
    Write({3, TQ::WriteRulePathPattern, Text(u"C:\\Dir\\*.exe", true), 1});
    Write({4, TQ::WriteRulePathPattern, Text(u"c:\\dir\\*"), 0, 1, 1, u"", {TQ::ExcludeCiPaths}});
    Write({4, TQ::WriteRulePath, Text(u"c:\\dir\\other.exe"), 1});
    EXPECT_EQ(Match(File{}), (std::vector<std::int64_t>{2, 4}));
}

TEST_F(RuleWritesTest, OtherWriteTypes)
{
    Write({1, TQ::WriteRulePid, Pid(5)});
    Write({2, TQ::WriteRulePid, Pid(5)});
    Write({2, TQ::WriteRulePid, Pid(6)});
    Write({3, TQ::WriteRuleFlag, Flag(1), 0, 7});
    auto* pid = new TQ::ProcessIdRecord();
    pid->pid = 5;
    ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteDeletePid, pid).IsOk());
    EXPECT_EQ(Rows(Main(), "SELECT [pid] FROM [pids]"), std::vector<std::string>{"6"});
    ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteDeleteAllPids, nullptr).IsOk());
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [pids]"), 0);

    auto* remove = new TQ::RuleDeleteRecord();
    remove->categoryId = 1;
    remove->type = 7;
    ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteDeleteRules, remove).IsOk());
    EXPECT_EQ(Rows(Main(), "SELECT [rule_id] FROM [rules] ORDER BY 1"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [flags]"), 0);

    for (std::int64_t total : {10, 20}) {
        auto* stats = new TQ::InventoryStatsRecord();
        stats->startTime[0] = 2026;
        stats->elapsed = 1.5;
        stats->counts[1] = total;
        stats->counts[32] = 99;
        ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteInventoryStats, stats).IsOk());
    }
    EXPECT_EQ(Rows(Main(),
                   "SELECT [id], [start_time_year], [elapsed], [total_files], [pe_gen_unique_sl] "
                   "FROM [inventory_stats]"),
              std::vector<std::string>{"1|2026|1.5|20|99"});

    for (const char16_t* name : {u"a", u"b"}) {
        auto* shortname = new TQ::TextPairRecord();
        shortname->first = name;
        shortname->second = u"S";
        ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteShortname, shortname).IsOk());
    }
    auto* forget = new TQ::TextPairRecord();
    forget->first = u"a";
    ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteDeleteShortname, forget).IsOk());
    EXPECT_EQ(Rows(Main(), "SELECT [longname] FROM [shortnames]"), std::vector<std::string>{"b"});
}

TEST_F(RuleWritesTest, InventoryRuleListsEveryCachedObject)
{
    ASSERT_EQ(sqlite3_exec(Main(), "INSERT INTO [objects] ([file_size], [fingerprint]) VALUES (1, x'01'), (2, x'02');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int run = 0; run < 2; ++run) ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteInventoryRule, nullptr).IsOk());
    EXPECT_EQ(Rows(Main(),
                   "SELECT [category_id], [group_id], [rule_id], [type], [status], [name], [user], "
                   "[inheritable], hex([data]) FROM [rules]"),
              std::vector<std::string>{"10000|1|1|1|2|||0|00000000"});
    EXPECT_EQ(Rows(Main(),
                   "SELECT [file_size], hex([fingerprint]), [incexc_type], [pids_exclusions] "
                   "FROM [fingerprints] ORDER BY 1"),
              (std::vector<std::string>{"1|01|0|0", "2|02|0|0"}));
}

}  // namespace
