// The rules helper's tree and counts, trusted signers and PE extensions over rows put in with SQL.
#include <gtest/gtest.h>

#include "engine/db/services/DBPEExtensions.h"
#include "engine/db/services/DBRulesHelper.h"
#include "engine/db/services/IDBPEExtensions.h"
#include "engine/db/services/IDBRulesHelper.h"
#include "engine/db/services/IDBTrustedSigners.h"
#include "tests/engine/db/services/ServiceTestSupport.h"

namespace {

using ServiceTest::ServicesTest;
using Helper = TQ::IDBRulesHelper;

// 32 bytes of x'AB..' as SQL, or another length.
std::string HexBlob(char digit, int bytes)
{
    return "x'" + std::string(static_cast<std::size_t>(bytes) * 2, digit) + "'";
}

TEST(RulesHelperStatementTest, CriteriaQueriesKeepTheirTextByteForByte)
{
    EXPECT_STREQ(
        TQ::DBRulesHelper::GetCIPaths().Sql(),
        "SELECT   [category_id],   [group_id],   [rule_id],   [name],   [status],   [inheritable],   [type],   "
        "[user],   [data],   [incexc_type],   [path],   [volume_type] FROM [rules] [r] INNER JOIN [cipaths] "
        "[cip] ON [r].[id]=[cip].[rule_xref] WHERE [type]=? AND  [category_id] <> 10000 AND [category_id] <> "
        "9500;");
    EXPECT_STREQ(TQ::DBRulesHelper::GetRecursiveThumbprints().Name(), "GetRecursiveThumbprints");
}

TEST_F(ServicesTest, RulesTreeHoldsEveryCriterionKindOutsideTheHiddenCategories)
{
    // Rule 1 (category 100) has one criterion of every kind; 2 and 3 sit in the hidden categories;
    // 4 has only a thumbprint of the wrong size; 5 has no criterion; 6 is of another type.
    Exec(
        "INSERT INTO [rules] ([id], [category_id], [group_id], [rule_id], [type], [name], [status], [user], "
        "[inheritable], [data]) VALUES "
        "(1, 100, 7, 11, 2, 'allow tools', 3, 'admin', 1, x'0102'), (2, 10000, 1, 1, 2, 'hidden', 0, '', 0, NULL), "
        "(3, 9500, 1, 1, 2, 'hidden too', 0, '', 0, NULL), (4, 100, 7, 12, 2, 'short', 0, 'u4', 0, NULL), "
        "(5, 100, 8, 13, 2, 'bare', 0, '', 0, NULL), (6, 100, 7, 14, 5, 'other type', 0, '', 0, NULL);");
    Exec(
        "INSERT INTO [cipaths] ([path], [volume_type], [rule_xref], [incexc_type]) VALUES ('C:\\a.exe', 1, 1, 0), "
        "('C:\\tmp\\x.exe', 2, 1, 1), ('C:\\hidden.exe', 1, 2, 0), ('C:\\b.exe', 1, 6, 0);");
    Exec("INSERT INTO [cspaths] ([path], [volume_type], [rule_xref], [incexc_type]) VALUES ('C:\\Case.exe', 1, 1, 0);");
    Exec(
        "INSERT INTO [cipathpatterns] ([pathpattern], [volume_type], [rule_xref], [incexc_type]) VALUES "
        "('*.exe', 0, 1, 0), ('*\\temp\\*', 0, 3, 0);");
    Exec(
        "INSERT INTO [cspathpatterns] ([pathpattern], [volume_type], [rule_xref], [incexc_type]) VALUES "
        "('*.EXE', 4, 1, 1);");
    Exec("INSERT INTO [cmdlines] ([cmdline], [volume_type], [rule_xref], [incexc_type]) VALUES ('-x *', 0, 1, 0);");
    Exec("INSERT INTO [flags] ([flag], [rule_xref], [incexc_type]) VALUES (1, 1, 0), (4, 1, 0), (16, 1, 1);");
    Exec(("INSERT INTO [fingerprints] ([file_size], [fingerprint], [rule_xref], [incexc_type]) VALUES (1234, " +
          HexBlob('A', 32) + ", 1, 0), (99, " + HexBlob('B', 31) + ", 1, 0);")
             .c_str());
    Exec(
        "INSERT INTO [props] ([min_file_version], [max_file_version], [min_product_version], [max_product_version], "
        "[publisher], [product_name], [file_description], [rule_xref], [incexc_type]) VALUES (x'0100000000000000', "
        "x'0200000000000000', NULL, x'03', 'Pub', 'Prod', 'Desc', 1, 0);");
    Exec(("INSERT INTO [thumbprints] ([thumbprint], [rule_xref], [incexc_type]) VALUES (" + HexBlob('C', 32) +
          ", 1, 0), (" + HexBlob('D', 33) + ", 4, 0);")
             .c_str());
    Exec(("INSERT INTO [thumbprints_recursive] ([thumbprint], [rule_xref], [incexc_type]) VALUES (" + HexBlob('E', 32) +
          ", 1, 1);")
             .c_str());

    auto* rules = Service<Helper>();
    ASSERT_NE(rules, nullptr);
    Helper::RulesByCategory tree;
    ASSERT_TRUE(rules->GetRules(2, tree).IsOk());
    ASSERT_EQ(tree.size(), 1u);
    const Helper::RulesByRule& group = tree.at(100).at(7);
    ASSERT_EQ(group.size(), 2u);  // rule 4 is there although its only criterion added nothing
    EXPECT_EQ(tree.at(100).count(8), 0u);
    const Helper::RuleRecord& rule = group.at(11);
    EXPECT_EQ(rule.name, CX::String("allow tools"));
    EXPECT_EQ(rule.user, CX::String("admin"));
    EXPECT_EQ(rule.status, 3u);
    EXPECT_EQ(rule.type, 2u);
    EXPECT_TRUE(rule.inheritable);
    EXPECT_EQ(rule.data, (std::vector<std::uint8_t>{1, 2}));
    const Helper::RuleCriteria& in = rule.criteria[Helper::kInclusion];
    const Helper::RuleCriteria& out = rule.criteria[Helper::kExclusion];
    ASSERT_EQ(in.paths.size(), 3u);
    EXPECT_EQ(in.paths[0].path, CX::WString(u"C:\\a.exe"));
    EXPECT_EQ(std::make_pair(in.paths[0].pattern, in.paths[0].caseSensitive), std::make_pair(0, std::uint8_t{0}));
    EXPECT_EQ(std::make_pair(in.paths[1].pattern, in.paths[1].caseSensitive), std::make_pair(0, std::uint8_t{1}));
    EXPECT_EQ(std::make_pair(in.paths[2].pattern, in.paths[2].caseSensitive), std::make_pair(1, std::uint8_t{0}));
    ASSERT_EQ(out.paths.size(), 2u);
    EXPECT_EQ(out.paths[0].volumeType, 2u);
    EXPECT_EQ(std::make_pair(out.paths[1].pattern, out.paths[1].caseSensitive), std::make_pair(1, std::uint8_t{1}));
    ASSERT_EQ(in.cmdLines.size(), 1u);
    EXPECT_EQ(in.cmdLines[0].cmdLine, CX::WString(u"-x *"));
    EXPECT_EQ(in.flags, 5u);
    EXPECT_EQ(out.flags, 16u);
    ASSERT_EQ(in.fingerprints.size(), 1u);
    EXPECT_EQ(in.fingerprints[0].fileSize, 1234);
    EXPECT_EQ(in.fingerprints[0].fingerprint[31], 0xAA);
    ASSERT_EQ(in.props.size(), 1u);
    EXPECT_EQ(in.props[0].minFileVersion, 1u);
    EXPECT_EQ(in.props[0].maxFileVersion, 2u);
    EXPECT_EQ(in.props[0].minProductVersion, 0u);
    EXPECT_EQ(in.props[0].maxProductVersion, 3u);
    EXPECT_EQ(in.props[0].fileDescription, CX::WString(u"Desc"));
    ASSERT_EQ(in.thumbprints.size(), 1u);
    EXPECT_TRUE(in.recursiveThumbprints.empty());
    ASSERT_EQ(out.recursiveThumbprints.size(), 1u);
    EXPECT_EQ(out.recursiveThumbprints[0][0], 0xEE);
    // A record made by a criterion that added nothing keeps an empty user.
    EXPECT_EQ(group.at(12).user, CX::String(""));
    EXPECT_TRUE(group.at(12).criteria[0].thumbprints.empty());

    // The counts differ exactly by the hidden categories.
    std::uint32_t all = 0, editable = 0;
    ASSERT_TRUE(rules->GetAllRulesCount(2, all).IsOk());
    ASSERT_TRUE(rules->GetEditableRulesCount(2, editable).IsOk());
    EXPECT_EQ(all, 5u);
    EXPECT_EQ(editable, 3u);

    // Nothing of a type: success and an unchanged tree; asking again adds every criterion again.
    Helper::RulesByCategory empty;
    EXPECT_TRUE(rules->GetRules(9, empty).IsOk());
    EXPECT_TRUE(empty.empty());
    ASSERT_TRUE(rules->GetRules(2, tree).IsOk());
    EXPECT_EQ(tree.at(100).at(7).at(11).criteria[0].paths.size(), 6u);
}

TEST_F(ServicesTest, OnlyRecursiveThumbprintsOfTheTrustedCategoriesAreTrustedSigners)
{
    Exec(
        "INSERT INTO [rules] ([id], [category_id], [group_id], [rule_id], [type]) VALUES (1, 9000, 1, 1, 1), "
        "(2, 9100, 1, 2, 1), (3, 9500, 1, 3, 1), (4, 9000, 1, 4, 2);");
    Exec(("INSERT INTO [thumbprints_recursive] ([thumbprint], [rule_xref], [incexc_type]) VALUES (" + HexBlob('1', 32) +
          ", 1, 0), (" + HexBlob('2', 32) + ", 2, 0), (" + HexBlob('3', 32) + ", 3, 0);")
             .c_str());
    Exec(("INSERT INTO [thumbprints] ([thumbprint], [rule_xref], [incexc_type]) VALUES (" + HexBlob('4', 32) +
          ", 4, 0);")
             .c_str());
    auto* signers = Service<TQ::IDBTrustedSigners>();
    ASSERT_NE(signers, nullptr);
    auto thumbprint = [](std::uint8_t byte) { return std::vector<std::uint8_t>(32, byte); };
    EXPECT_TRUE(signers->IsTrustedSigner(thumbprint(0x11).data()));
    EXPECT_TRUE(signers->IsTrustedSigner(thumbprint(0x22).data()));
    EXPECT_FALSE(signers->IsTrustedSigner(thumbprint(0x33).data()));
    EXPECT_FALSE(signers->IsTrustedSigner(thumbprint(0x44).data()));
    EXPECT_FALSE(signers->IsTrustedSigner(thumbprint(0x55).data()));
    EXPECT_FALSE(signers->IsTrustedSigner(nullptr));
}

TEST(PEExtensionsTest, ExtensionOfAPathIsTheTextAfterTheLastDotThatNoSeparatorFollows)
{
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"C:\\Windows\\notepad.EXE", u"EXE"}, {u"\\dir.d\\file", u""}, {u"a/b.c/d", u""},
        {u"x\\archive.tar.gz", u"gz"},         {u"x\\ends.", u""},      {u"noext", u""}};
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(TQ::DBPEExtensions::ExtensionOf(path), CX::ToWString(extension)) << DBTest::Narrow(path);
}

TEST_F(ServicesTest, PEExtensionsAreStoredLowerCasedOnceAndRemovedByExactText)
{
    auto* extensions = Service<TQ::IDBPEExtensions>();
    ASSERT_NE(extensions, nullptr);
    TQ::ExtensionSet found;
    CX::Status status = extensions->GetExtensions(found);
    EXPECT_EQ(status.code, CX::StatusCode::NotFound);
    EXPECT_STREQ(status.message, "");

    for (const char16_t* text : {u"DLL", u"dll", u"Exe", u"SYS"}) ASSERT_TRUE(extensions->AddExtension(text).IsOk());
    ASSERT_TRUE(extensions->RemoveExtension(u"EXE").IsOk());
    ASSERT_TRUE(extensions->RemoveExtension(u"sys").IsOk());
    ASSERT_TRUE(extensions->GetExtensions(found).IsOk());
    EXPECT_EQ(found, (TQ::ExtensionSet{CX::WString(u"dll"), CX::WString(u"exe")}));
    ASSERT_TRUE(extensions->RemoveAllExtensions().IsOk());
    TQ::ExtensionSet none;
    EXPECT_EQ(extensions->GetExtensions(none).code, CX::StatusCode::NotFound);

    Exec("INSERT INTO [volumes] ([id], [volume_guid]) VALUES (1, '{v}');");
    Exec("INSERT INTO [objects] ([id], [fingerprint]) VALUES (1, x'01');");
    Exec(
        "INSERT INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [path]) VALUES "
        "(1, 1, 1, 'Windows\\App.Exe'), (1, 1, 2, 'tools.d\\run'), (1, 1, 3, 'lib\\a.tar.gz');");
    TQ::ExtensionSet cached{CX::WString(u"keep")};
    ASSERT_TRUE(extensions->GetPersistentCacheExtensions(cached).IsOk());
    EXPECT_EQ(cached,
              (TQ::ExtensionSet{CX::WString(u""), CX::WString(u"Exe"), CX::WString(u"gz"), CX::WString(u"keep")}));
}

}  // namespace
