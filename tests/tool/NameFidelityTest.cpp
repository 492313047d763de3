// The file examined is the file named: names with backslashes, with bytes that are not UTF-8,
// with quotes and line breaks, in list mode and single-file mode, and a tool in such a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/tool/ToolSandbox.h"

namespace {

namespace fs = std::filesystem;

const std::string kBlanks(65, ' ');

class NameFidelityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Fixtures::TestPki& pki = Fixtures::SharedTestPki();
        sandbox_.TrustOnly({&pki.root});
        Fixtures::PeOptions options;
        options.seed = 11;
        const Fixtures::Bytes plain = Fixtures::BuildPe(options);
        const Fixtures::Bytes signedPe = Fixtures::SignPe(plain, Fixtures::Signer::FromPki(pki));
        dir_ = sandbox_.Dir().MakeDirectory("d");
        catalogs_ = sandbox_.Dir().MakeDirectory("catalogs");
        // Each signed twin is what the unsigned name used to be taken for.
        for (const char* name : {"d/signed.sys", "d/\xEF\xBF\xBD.sys", "outside.sys"})
            sandbox_.Dir().Write(name, signedPe);
        for (const char* name : {"d/\\signed.sys", "d/\xFF.sys", "d/sub/..\\..\\outside.sys", "d/q\"\nx.sys"})
            sandbox_.Dir().Write(name, plain);
        chain_ = Lines(sandbox_.Run({"-d", "-c", catalogs_, dir_ + "/signed.sys"}).output);
        ASSERT_EQ(chain_.size(), 3u);
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    ToolSandbox sandbox_;
    std::string dir_, catalogs_;
    std::vector<std::string> chain_;
};

TEST_F(NameFidelityTest, ListModeExaminesAndShowsEachFileByItsOwnName)
{
    const std::string list = sandbox_.Dir().WriteText("list.txt", "\"" + dir_ + "\" c\n");
    Fixtures::ProcessResult result = sandbox_.Run({"-c", catalogs_, "-i", list});

    std::vector<std::string> expected;
    for (const char* shown : {"/signed.sys", "/\xEF\xBF\xBD.sys"})
        for (const std::string& thumbprint : chain_) expected.push_back(thumbprint + " \"" + dir_ + shown + "\"");
    for (const char* shown : {"/\\\\signed.sys", "/\\xFF.sys", "/sub/..\\\\..\\\\outside.sys", "/q\\\"\\x0Ax.sys"})
        expected.push_back(kBlanks + "\"" + dir_ + shown + "\"");

    std::vector<std::string> lines = Lines(result.output);
    auto end = std::find(lines.begin(), lines.end(), "");
    ASSERT_NE(end, lines.end()) << result.output;
    std::vector<std::string> files(lines.begin() + 1, end);
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_NE(result.output.find("Total files:6\nSigned files:2\n"), std::string::npos) << result.output;
}

TEST_F(NameFidelityTest, SingleFileModeExaminesTheFileNamed)
{
    struct Case {
        std::string name;
        int exitCode;
    };
    const Case cases[] = {
        {"/signed.sys", 0}, {"/\xEF\xBF\xBD.sys", 0},          {"/\\signed.sys", 255},
        {"/\xFF.sys", 255}, {"/sub/..\\..\\outside.sys", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixtures::ProcessResult result = sandbox_.Run({"-c", catalogs_, dir_ + c.name});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.output, c.exitCode == 0 ? chain_.front() + "\n" : "");
    }
}

TEST_F(NameFidelityTest, ToolRunsFromAFolderWhoseNameIsNotPlainText)
{
    for (const char* folder : {"bin\xFF", "bin\\x", "bin\xC3("}) {
        SCOPED_TRACE(folder);
        const std::string bin = sandbox_.Dir().MakeDirectory(folder);
        const std::string tool = Fixtures::CopyExecutable(KESTREL_TOOL_EXE, bin);
        Fixtures::ProcessResult result =
            Fixtures::RunProcess(tool, {"-c", catalogs_, dir_ + "/signed.sys"},
                                 {{"SSL_CERT_FILE", sandbox_.Root() + "/anchors.pem"}, {"SSL_CERT_DIR", catalogs_}});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, chain_.front() + "\n");
        EXPECT_TRUE(fs::exists(bin + "/tqcx.db"));
    }
}

}  // namespace
