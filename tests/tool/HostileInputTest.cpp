// List files and trees made to mislead or stall the tool: empty paths, Ctrl-Z, files that are no
// list, a line that fills the buffer exactly, folders that cannot be read, pseudo-files, and a
// system directory longer than the old fixed buffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tool/ToolSandbox.h"

namespace {

namespace fs = std::filesystem;

const std::string kTotalsOfNothing = "Total files:0\nSigned files:0\nUnsigned NI files:0\nAll unique thumbprints:0\n";

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pki_ = &Fixtures::SharedTestPki();
        sandbox_.TrustOnly({&pki_->root});
        empty_ = sandbox_.Dir().MakeDirectory("empty");
    }

    std::string Header(const std::string& path, const std::string& catalogPath) const
    {
        return "Process path:\"" + path + "\" catpath:\"" + catalogPath + "\"\n\nUnique thumbprints:0\n\n\n";
    }

    const Fixtures::TestPki* pki_ = nullptr;
    ToolSandbox sandbox_;
    std::string empty_;
};

TEST_F(HostileInputTest, ListLinesThatCouldWalkEverythingOrSplitWrongly)
{
    const std::string line2047 = "\"" + empty_ + "\" " + std::string(2047 - empty_.size() - 3, 'c');
    struct Case {
        const char* name;
        std::string list;
        std::string output;
    };
    const Case cases[] = {
        {"indented line", " onefield\n", "Error on line  onefield\n" + kTotalsOfNothing},
        {"empty quoted path", "\"\" c\n", "Error on line \"\" c\n" + kTotalsOfNothing},
        {"Ctrl-Z ends the list", "\"" + empty_ + "\" c\n\x1A\"/\" after\n", Header(empty_, "c") + kTotalsOfNothing},
        {"Ctrl-Z inside a line", "\"" + empty_ + "\" c\x1A tail\n\"/\" after\n",
         Header(empty_, "c") + kTotalsOfNothing},
        {"line of exactly 2047 bytes", line2047 + "\n\"" + empty_ + "\" d\n",
         Header(empty_, line2047.substr(empty_.size() + 3)) + Header(empty_, "d") + kTotalsOfNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = sandbox_.Dir().WriteText("list.txt", c.list);
        Fixtures::ProcessResult result = sandbox_.Run({"-c", empty_, "-i", list});
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST_F(HostileInputTest, AListThatIsNoRegularFileIsRefusedWithoutOutput)
{
    const std::string fifo = sandbox_.Root() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& list : {std::string("/dev/zero"), fifo, empty_}) {
        SCOPED_TRACE(list);
        Fixtures::ProcessResult result = sandbox_.Run({"-c", empty_, "-i", list});
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.output, "");
    }
}

TEST_F(HostileInputTest, AFolderThatCannotBeReadIsAnErrorLineAndCounted)
{
    const std::string root = sandbox_.Dir().MakeDirectory("deep");
    DeepTree tree(root, 17);  // 17 levels of 251 bytes: past the 4,096 bytes a path may have
    const std::string list = sandbox_.Dir().WriteText("list.txt", "\"" + root + "\" c\n");
    Fixtures::ProcessResult result = sandbox_.Run({"-c", empty_, "-i", list});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.output.find("\nError 206 \"" + root + "/nnn"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Total files:1\nSigned files:0\n"), std::string::npos) << result.output;
}

TEST_F(HostileInputTest, APseudoFileIsReadNoFurtherThanItsReportedSize)
{
    if (access("/proc/kmsg", R_OK) != 0) GTEST_SKIP() << "/proc/kmsg is not readable here";
    Fixtures::ProcessResult result = sandbox_.Run({"-c", empty_, "/proc/kmsg"});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.output, "");
}

TEST_F(HostileInputTest, ASystemDirectoryOfAnyLengthHoldsTheCatalogRoot)
{
    const Fixtures::SampleTreeOptions options{
        .embeddedOnly = 0, .catalogOnly = 1, .both = 0, .flatCatalogOnly = 0, .unsignedFiles = 0};
    Fixtures::SampleTree tree = Fixtures::BuildSampleTree(sandbox_.Root() + "/samples", *pki_, options);
    const Fixtures::SampleFile& member = tree.files.at(0);

    const std::string bin = sandbox_.Dir().MakeDirectory(std::string(200, 'b') + "/" + std::string(100, 'b'));
    ASSERT_GE(bin.size(), 300u);
    sandbox_.Dir().Write(
        bin.substr(sandbox_.Root().size() + 1) + "/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}/s.cat",
        Fixtures::ReadFileBytes(tree.catalogsDir + "/sample.cat"));
    const std::string tool = Fixtures::CopyExecutable(KESTREL_TOOL_EXE, bin);
    Fixtures::ProcessResult result = Fixtures::RunProcess(
        tool, {"-d", member.path}, {{"SSL_CERT_FILE", sandbox_.Root() + "/anchors.pem"}, {"SSL_CERT_DIR", empty_}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, DetailText(member.blocks));
}

}  // namespace
