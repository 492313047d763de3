// The catalog store when it cannot be written, is shared, or its catalogs folder is named another
// way: never a silent "unsigned", never a catalog from outside the run's folder, and the store
// usable afterwards. Faults a test cannot make as root (read-only files, a full disk) are made in a
// private mount namespace; without one those cases are skipped.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/tool/ToolSandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNoNamespace = 97;

class CatalogStoreFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pki_ = &Fixtures::SharedTestPki();
        sandbox_.TrustOnly({&pki_->root});
        const Fixtures::SampleTreeOptions options{
            .embeddedOnly = 1, .catalogOnly = 1, .both = 0, .flatCatalogOnly = 0, .unsignedFiles = 0};
        tree_ = Fixtures::BuildSampleTree(sandbox_.Root() + "/samples", *pki_, options);
        for (const Fixtures::SampleFile& file : tree_.files) {
            const bool catalogSigned = file.path.find("/catalog/") != std::string::npos;
            (catalogSigned ? member_ : embedded_) = file;
        }
        ASSERT_FALSE(member_.path.empty());
        ASSERT_FALSE(embedded_.path.empty());
    }

    // Runs script in sh inside a private mount namespace, with the tool as $1 and args after it.
    Fixtures::ProcessResult RunInNamespace(const std::string& script, const std::vector<std::string>& args)
    {
        std::vector<std::string> arguments = {"-rm", "sh", "-c", script, "sh", sandbox_.Tool()};
        arguments.insert(arguments.end(), args.begin(), args.end());
        return sandbox_.RunProgram("/usr/bin/unshare", arguments);
    }
    bool HaveNamespaces()
    {
        if (!fs::exists("/usr/bin/unshare")) return false;
        return RunInNamespace(
                   "d=$(mktemp -d) && mount -t tmpfs tmpfs \"$d\" && umount \"$d\"; r=$?; rmdir \"$d\"; "
                   "exit $r",
                   {})
                   .exitCode == 0;
    }

    std::string Thumbprint(const Fixtures::SampleFile& file) const { return FirstThumbprints(file.blocks); }

    const Fixtures::TestPki* pki_ = nullptr;
    ToolSandbox sandbox_;
    Fixtures::SampleTree tree_;
    Fixtures::SampleFile member_;
    Fixtures::SampleFile embedded_;
};

TEST_F(CatalogStoreFaultTest, AStoreThatCannotBeWrittenStopsTheRunWithItsReason)
{
    if (!HaveNamespaces()) GTEST_SKIP() << "no private mount namespace here";
    const std::string db = sandbox_.Database();
    const std::string readOnly =
        "mount --bind \"$F\" \"$F\" && mount -o remount,bind,ro \"$F\" || exit 97; exec \"$@\"";
    struct Case {
        const char* name;
        std::string file;  // made read-only
        bool runs;         // the run answers in full
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"read-only store", db, false,
         "Init DB error 13 the catalog store " + db + " is read-only; make the file and its folder writable"},
        // The log index lives in memory: a leftover index file of another time is never opened.
        {"read-only -shm", db + "-shm", true, Thumbprint(member_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sandbox_.Run({"-c", tree_.catalogsDir, member_.path}).output, Thumbprint(member_));
        const std::vector<std::string> stored = StoredCatalogs(db);
        if (!fs::exists(c.file))
            sandbox_.Dir().Write(c.file.substr(sandbox_.Root().size() + 1), Fixtures::Bytes(32768));
        // A run over another catalogs folder must not answer from the stored one.
        const std::string empty = sandbox_.Dir().MakeDirectory("empty");
        Fixtures::ProcessResult result =
            RunInNamespace("F='" + c.file + "'; " + readOnly, {"-c", c.runs ? tree_.catalogsDir : empty, member_.path});
        if (result.exitCode == kNoNamespace) GTEST_SKIP() << "no read-only bind mounts here";
        if (c.runs) {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.output, c.expected);
        } else {
            EXPECT_NE(result.exitCode, 0);
            EXPECT_NE(result.exitCode, 255);
            EXPECT_EQ(result.output.rfind(c.expected, 0), 0u) << result.output;
        }
        // Usable afterwards, with what the last finished run stored.
        EXPECT_EQ(StoredCatalogs(db), stored);
        EXPECT_EQ(sandbox_.Run({"-c", tree_.catalogsDir, member_.path}).output, Thumbprint(member_));
        fs::remove(db + "-shm");
    }
}

TEST_F(CatalogStoreFaultTest, ARunWaitsForAnotherThatHoldsTheStore)
{
    ASSERT_EQ(sandbox_.Run({"-c", tree_.catalogsDir, member_.path}).exitCode, 0);
    // A write transaction of another connection, given up a moment after the tool has started.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(sandbox_.Database().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM [catalogs];", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        (void)sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    Fixtures::ProcessResult waited = sandbox_.Run({"-c", tree_.catalogsDir, member_.path});
    release.join();
    EXPECT_EQ(waited.exitCode, 0);
    EXPECT_EQ(waited.output, Thumbprint(member_));

    // Runs started together over a new store: each waits for the one before and answers in full.
    fs::remove(sandbox_.Database());
    std::vector<std::future<Fixtures::ProcessResult>> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            return sandbox_.Run({"-c", tree_.catalogsDir, i == 0 ? embedded_.path : member_.path});
        }));
    for (int i = 0; i < 3; ++i) {
        Fixtures::ProcessResult result = runs[i].get();
        EXPECT_EQ(result.exitCode, 0) << i;
        EXPECT_EQ(result.output, Thumbprint(i == 0 ? embedded_ : member_)) << i;
    }
    EXPECT_EQ(StoredCatalogs(sandbox_.Database()).size(), 1u);
}

TEST_F(CatalogStoreFaultTest, AFullDiskIsReportedAndTheNextRunAfterItWorks)
{
    if (!HaveNamespaces()) GTEST_SKIP() << "no private mount namespace here";
    // More catalogs joining the folder while the disk is full must be stored, and cannot be.
    const std::string more = sandbox_.Dir().MakeDirectory("more");
    Fixtures::WriteCatalogSet(more, 40, 100, *pki_);
    const std::string list = sandbox_.Dir().WriteText("list.txt", "\"" + tree_.filesDir + "\" x\n");
    const std::uintmax_t toolBytes = fs::file_size(sandbox_.Tool());
    const std::string script =
        "set -u; d=$(mktemp -d) || exit 97; mount -t tmpfs -o size=" + std::to_string(toolBytes + (1 << 20)) +
        " tmpfs \"$d\" || exit 97; cp \"$1\" \"$d/kestrel\"; c=$2; m=$3; e=$4; more=$5; list=$6; "
        "run() { \"$d/kestrel\" \"$@\"; echo \"[exit $?]\"; }; "
        "run -c \"$c\" \"$m\"; "
        "cat /dev/zero > \"$d/fill\" 2>/dev/null; "
        "run -c \"$c\" \"$m\"; "
        "cp \"$more\"/*.cat \"$c\"/; "
        "echo '[embedded]'; run -c \"$c\" \"$e\"; "
        "echo '[member]'; run -c \"$c\" \"$m\"; "
        "echo '[list]'; run -c \"$c\" -i \"$list\"; "
        "rm \"$d/fill\"; "
        "echo '[freed]'; run -c \"$c\" \"$m\"; "
        "umount \"$d\"; rmdir \"$d\"";
    Fixtures::ProcessResult result =
        RunInNamespace(script, {tree_.catalogsDir, member_.path, embedded_.path, more, list});
    if (result.exitCode == kNoNamespace) GTEST_SKIP() << "no tmpfs here";
    const std::string member = Thumbprint(member_);
    // First run, on free space; the same catalogs on a full disk (nothing to write).
    EXPECT_EQ(result.output.rfind(member + "[exit 0]\n" + member + "[exit 0]\n[embedded]\n", 0), 0u) << result.output;

    // New catalogs on the full disk: the store's failure is said first and ends the run with its code;
    // embedded signatures are still answered, and a file without one is an error, never "unsigned".
    const auto section = [&](const std::string& name, const std::string& next) {
        const std::size_t begin = result.output.find("[" + name + "]\n");
        const std::size_t end = result.output.find("[" + next + "]\n");
        EXPECT_NE(begin, std::string::npos) << result.output;
        EXPECT_NE(end, std::string::npos) << result.output;
        if (begin == std::string::npos || end == std::string::npos) return std::string();
        return result.output.substr(begin + name.size() + 3, end - begin - name.size() - 3);
    };
    const std::string failure = "CertificateVerifier error 23 no space left on the device holding the catalog store ";
    const std::string notice = "This run checks embedded signatures only; files without one are errors of this run.\n";
    const std::string embedded = section("embedded", "member");
    EXPECT_EQ(embedded.rfind(failure, 0), 0u) << embedded;
    EXPECT_NE(embedded.find("; free some space and start again ("), std::string::npos) << embedded;
    EXPECT_NE(embedded.find(")\n" + notice + Thumbprint(embedded_) + "[exit 23]\n"), std::string::npos) << embedded;

    const std::string memberRun = section("member", "list");
    EXPECT_EQ(memberRun.rfind(failure, 0), 0u) << memberRun;
    EXPECT_NE(memberRun.find(")\n" + notice + "Error 23 no space left"), std::string::npos) << memberRun;
    EXPECT_EQ(memberRun.find(member), std::string::npos) << memberRun;
    EXPECT_NE(memberRun.find("[exit 23]\n"), std::string::npos) << memberRun;

    const std::string listRun = section("list", "freed");
    EXPECT_EQ(listRun.rfind(failure, 0), 0u) << listRun;
    EXPECT_NE(listRun.find(")\n" + notice + "Process path:\""), std::string::npos) << listRun;
    for (const std::string& thumbprint : embedded_.blocks.front())
        EXPECT_NE(listRun.find(thumbprint + " \"" + embedded_.path + "\"\n"), std::string::npos) << listRun;
    EXPECT_NE(listRun.find("Error 23 \"" + member_.path + "\"\n"), std::string::npos) << listRun;
    EXPECT_NE(listRun.find("Total files:2\nSigned files:1\n"), std::string::npos) << listRun;
    EXPECT_NE(listRun.find("[exit 23]\n"), std::string::npos) << listRun;

    // Once space is free, the new catalogs are stored and the member answers again.
    EXPECT_NE(result.output.find("[freed]\n" + member + "[exit 0]\n"), std::string::npos) << result.output;
}

TEST_F(CatalogStoreFaultTest, TheSameFolderNamedAnotherWayKeepsItsCatalogs)
{
    const std::string link = sandbox_.Root() + "/catalogs-link";
    fs::create_directory_symlink(tree_.catalogsDir, link);
    const fs::path folder(tree_.catalogsDir);
    const std::vector<std::string> names = {
        folder.parent_path().string() + "/./" + folder.filename().string(),
        tree_.catalogsDir + "/",
        link,
    };
    ASSERT_EQ(sandbox_.Run({"-c", tree_.catalogsDir, member_.path}).output, Thumbprint(member_));
    const std::string row = StoredCatalogs(sandbox_.Database()).at(0);
    const std::string id = row.substr(0, row.find(' '));
    const std::string usn = row.substr(row.rfind(' '));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Fixtures::ProcessResult result = sandbox_.Run({"-c", name, member_.path});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, Thumbprint(member_));
        // The row is kept, not read again: it only takes the new name.
        std::string renamed = name;
        if (renamed.back() != '/') renamed += '/';
        EXPECT_EQ(StoredCatalogs(sandbox_.Database()),
                  std::vector<std::string>{id + " " + renamed + "sample.cat" + usn});
    }
}

TEST_F(CatalogStoreFaultTest, ACatalogThatCannotBeReadIsNotKeptAndIsReadAgain)
{
    sandbox_.Dir().WriteText("samples/catalogs/broken.cat", "not a trust list");
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(sandbox_.Run({"-c", tree_.catalogsDir, member_.path}).output, Thumbprint(member_));
        const std::vector<std::string> stored = StoredCatalogs(sandbox_.Database());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_NE(stored[0].find("/sample.cat "), std::string::npos) << stored[0];
    }
}

TEST_F(CatalogStoreFaultTest, ACatalogsFolderThatCannotBeReadIsAnErrorAndDeletesNothing)
{
    ASSERT_EQ(sandbox_.Run({"-c", tree_.catalogsDir, member_.path}).exitCode, 0);
    const std::vector<std::string> stored = StoredCatalogs(sandbox_.Database());
    const std::string missing = sandbox_.Root() + "/no-such-folder";
    const std::string file = member_.path;
    for (const std::string& folder : {missing, file}) {
        SCOPED_TRACE(folder);
        Fixtures::ProcessResult result = sandbox_.Run({"-c", folder, member_.path});
        EXPECT_EQ(result.exitCode, 13);
        EXPECT_EQ(result.output, "CertificateVerifier error 13 Cannot read the catalog folder " + folder +
                                     ", error 3: name a folder that exists and can be read; the catalog store is "
                                     "left as it was");
        EXPECT_EQ(StoredCatalogs(sandbox_.Database()), stored);
    }
}

}  // namespace
