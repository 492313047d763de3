// What the catalog processor reads from a catalogs directory and what it leaves alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/cert/CatalogProcessor.h"
#include "tests/engine/cert/CertEngineTestSupport.h"

namespace {

namespace fs = std::filesystem;

Fixtures::Bytes Member(int i)
{
    const std::string text = "member file " + std::to_string(i) + "\n";
    return Fixtures::Bytes(text.begin(), text.end());
}

class CatalogProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pki_ = &Fixtures::SharedTestPki();
        catalogs_ = dir_.MakeDirectory("catalogs");
    }

    void WriteCatalog(const std::string& name, std::vector<int> members, Fixtures::MemberTagFormat format,
                      bool nulTerminated = true)
    {
        std::vector<Fixtures::CatalogEntry> entries;
        for (int i : members) entries.push_back({u"member.inf", Member(i), Fixtures::Digest::Sha1});
        Fixtures::CatalogOptions options;
        options.format = format;
        options.nulTerminatedTags = nulTerminated;
        dir_.Write("catalogs/" + name, Fixtures::BuildCatalog(entries, Fixtures::Signer::FromPki(*pki_), options));
    }

    // The catalog that the store names for member i, or "" when none lists it.
    std::string CatalogOf(CatalogProcessor& processor, int i)
    {
        const Fixtures::Bytes hash = Fixtures::CatalogHash(Member(i));
        CX::WString path;
        if (processor.GetCatalogByHash(hash.data(), static_cast<std::uint32_t>(hash.size()), path).IsError()) return "";
        return fs::path(std::u16string(path.begin(), path.end())).filename().string();
    }

    const Fixtures::TestPki* pki_ = nullptr;
    Fixtures::TempDir dir_;
    std::string catalogs_;
};

TEST_F(CatalogProcessorTest, ReadsCatalogsOfBothMemberFormatsAndSkipsWhatIsNotOne)
{
    WriteCatalog("text.cat", {1, 2}, Fixtures::MemberTagFormat::HexText);
    WriteCatalog("text-no-nul.cat", {3}, Fixtures::MemberTagFormat::HexText, false);
    WriteCatalog("raw.cat", {4}, Fixtures::MemberTagFormat::RawHash);
    dir_.WriteText("catalogs/garbage.cat", "not a trust list");
    dir_.MakeDirectory("catalogs/folder.cat");
    WriteCatalog("sub/nested.cat", {5}, Fixtures::MemberTagFormat::HexText);
    dir_.Write("catalogs/ignored.txt", Fixtures::ReadFileBytes(catalogs_ + "/raw.cat"));

    CapturedLog log;
    CatalogOnlyModule module(dir_.Path());
    ASSERT_TRUE(module.InitStatus().IsOk()) << module.InitStatus().message;
    CatalogProcessor processor;
    CX::Status status = processor.Init(module.Get(), Wide(catalogs_).c_str());
    ASSERT_TRUE(status.IsOk()) << status.message;

    EXPECT_EQ(CatalogOf(processor, 1), "text.cat");
    EXPECT_EQ(CatalogOf(processor, 2), "text.cat");
    EXPECT_EQ(CatalogOf(processor, 3), "text-no-nul.cat");
    EXPECT_EQ(CatalogOf(processor, 4), "raw.cat");
    EXPECT_EQ(CatalogOf(processor, 5), "");  // subfolders are not searched
    EXPECT_EQ(CatalogOf(processor, 6), "");

    std::vector<std::string> messages = log.Messages("SPD");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].rfind("BeginProcessCatFiles ", 0), 0u);
    EXPECT_EQ(messages[1].rfind("ProcessCatFiles CatQueryInfo:", 0), 0u);
    EXPECT_EQ(messages[2].rfind("EndProcessCatFiles ", 0), 0u);
    EXPECT_EQ(messages[3].rfind("Init ", 0), 0u);
}

TEST_F(CatalogProcessorTest, ProcessCatalogFileReportsEachOutcome)
{
    WriteCatalog("good.cat", {1}, Fixtures::MemberTagFormat::HexText);
    dir_.WriteText("catalogs/garbage.cat", "not a trust list");
    const CX::WString good = CX::ToWString(Wide(catalogs_ + "/good.cat"));
    const CX::WString garbage = CX::ToWString(Wide(catalogs_ + "/garbage.cat"));
    const CX::WString missing = CX::ToWString(Wide(catalogs_ + "/missing.cat"));
    const CX::WString volume = u"\\\\?\\Volume{00000000-0000-0000-0000-000000000001}\\";

    CatalogOnlyModule module(dir_.Path());
    ASSERT_TRUE(module.InitStatus().IsOk());
    CatalogProcessor processor;
    ASSERT_TRUE(processor.Init(module.Get(), Wide(dir_.MakeDirectory("empty")).c_str()).IsOk());
    ASSERT_TRUE(module.Get()->BeginProcessCatFiles().IsOk());

    EXPECT_TRUE(processor.ProcessCatalogFile(good, volume, 7).IsOk());
    CX::Status again = processor.ProcessCatalogFile(good, volume, 7);
    EXPECT_EQ(again.code, 33u);
    EXPECT_STREQ(again.message, ("Duplicate catalog file " + catalogs_ + "/good.cat").c_str());

    CX::Status notTrustList = processor.ProcessCatalogFile(garbage, volume, 7);
    EXPECT_EQ(notTrustList.code, 23u);
    EXPECT_EQ(std::string(notTrustList.message)
                  .rfind("CertCreateContext for " + catalogs_ + "/garbage.cat failed with error ", 0),
              0u)
        << notTrustList.message;

    CX::Status absent = processor.ProcessCatalogFile(missing, volume, 7);
    EXPECT_EQ(absent.code, 13u);
    EXPECT_STREQ(absent.message, ("Open file " + catalogs_ + "/missing.cat").c_str());
    EXPECT_TRUE(module.Get()->EndProcessCatFiles().IsOk());
}

// A run the store could not take fails, with the store's reason, and the log says so; lookups
// then report it instead of answering from an earlier run's catalogs.
TEST_F(CatalogProcessorTest, StoreFailuresFailTheRun)
{
    WriteCatalog("good.cat", {1}, Fixtures::MemberTagFormat::HexText);
    struct Case {
        const char* name;
        std::function<void(TQ::DBModule&)> breakStore;
        std::string expected;  // start of the error line
    };
    const std::vector<Case> cases = {
        {"a transaction already open", [](TQ::DBModule& m) { m.CatalogDb().SetInTransaction(true); },
         "BeginProcessCatFiles failed with error code 23, msg 'Failed to exec begin transaction 1 "},
        {"no hash table", [](TQ::DBModule& m) { ASSERT_EQ(m.CatalogDb().Exec("DROP TABLE [hashes];"), 0); },
         "Storing the members of " + catalogs_ +
             "/good.cat failed with error code 23, msg 'Failed to step hashes "
             "insert 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixtures::TempDir folder;
        CatalogOnlyModule module(folder.Path());
        ASSERT_TRUE(module.InitStatus().IsOk());
        c.breakStore(*module.Get());
        CapturedLog log;
        CatalogProcessor processor;
        CX::Status status = processor.Init(module.Get(), Wide(catalogs_).c_str());
        EXPECT_EQ(status.code, 23u);
        const std::string message = c.expected.substr(c.expected.find("msg '") + 5);
        EXPECT_EQ(std::string(status.message).rfind(message, 0), 0u) << status.message;
        bool found = false;
        for (const std::string& line : log.Messages("SPD")) found = found || line.rfind(c.expected, 0) == 0;
        EXPECT_TRUE(found) << c.expected;
        EXPECT_EQ(CatalogOf(processor, 1), "");
        module.Get()->CatalogDb().SetInTransaction(false);
    }
}

// A catalogs folder that is missing is an error, and the run it ends deletes nothing.
TEST_F(CatalogProcessorTest, AFolderThatCannotBeReadFailsTheRunAndKeepsTheStore)
{
    WriteCatalog("good.cat", {1}, Fixtures::MemberTagFormat::HexText);
    CatalogOnlyModule module(dir_.Path());
    ASSERT_TRUE(module.InitStatus().IsOk());
    {
        CatalogProcessor processor;
        ASSERT_TRUE(processor.Init(module.Get(), Wide(catalogs_).c_str()).IsOk());
    }
    CatalogProcessor processor;
    const std::string missing = dir_.Path() + "/missing";
    CX::Status status = processor.Init(module.Get(), Wide(missing).c_str());
    EXPECT_EQ(status.code, 13u);
    EXPECT_STREQ(status.message, ("Cannot read the catalog folder " + missing +
                                  ", error 3: name a folder that exists and can be read; the catalog store is left "
                                  "as it was")
                                     .c_str());
    CatalogProcessor again;
    ASSERT_TRUE(again.Init(module.Get(), Wide(catalogs_).c_str()).IsOk());
    EXPECT_EQ(CatalogOf(again, 1), "good.cat");
}

}  // namespace
