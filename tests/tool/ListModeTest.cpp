// List mode from the outside: per-file lines, per-line and run-wide unique thumbprints, totals,
// malformed lines and the walk's skip rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "tests/fixtures/Cabinets.h"
#include "tests/fixtures/Osslsigncode.h"
#include "tests/tool/ToolSandbox.h"

namespace {

namespace fs = std::filesystem;

const std::string kBlanks(65, ' ');

class ListModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pki_ = &Fixtures::SharedTestPki();
        sandbox_.TrustOnly({&pki_->root});
    }

    std::string WriteList(const std::string& text) const { return sandbox_.Dir().WriteText("list.txt", text); }

    const Fixtures::TestPki* pki_ = nullptr;
    ToolSandbox sandbox_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(ListModeTest, TreeIsReportedFileByFileWithUniqueThumbprintsAndTotals)
{
    Fixtures::SampleTree tree = Fixtures::BuildSampleTree(sandbox_.Root() + "/samples", *pki_);
    const std::string list = WriteList("\"" + tree.filesDir + "\" \"" + tree.catalogsDir + "\"\n");

    Fixtures::ProcessResult result = sandbox_.Run({"-d", "-c", tree.catalogsDir, "-i", list});
    EXPECT_EQ(result.exitCode, 255);  // list mode always

    // Files come in the file system's order; each file's own lines are fixed.
    std::map<std::string, std::vector<std::string>> expectedLines;
    std::set<std::string> unique;
    int signedFiles = 0;
    for (const Fixtures::SampleFile& file : tree.files) {
        std::vector<std::string>& lines = expectedLines[file.path];
        for (const auto& block : file.blocks)
            for (const std::string& thumbprint : block) {
                lines.push_back(thumbprint + " \"" + file.path + "\"");
                unique.insert(thumbprint);
            }
        if (file.blocks.empty())
            lines.push_back(kBlanks + "\"" + file.path + "\"");
        else
            ++signedFiles;
    }

    std::vector<std::string> lines = Lines(result.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Process path:\"" + tree.filesDir + "\" catpath:\"" + tree.catalogsDir + "\"");
    std::map<std::string, std::vector<std::string>> actualLines;
    std::size_t i = 1;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::size_t quote = lines[i].find('"');
        ASSERT_NE(quote, std::string::npos) << lines[i];
        actualLines[lines[i].substr(quote + 1, lines[i].size() - quote - 2)].push_back(lines[i]);
    }
    EXPECT_EQ(actualLines, expectedLines);

    std::vector<std::string> tail(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
    std::vector<std::string> expectedTail{"", "Unique thumbprints:" + std::to_string(unique.size())};
    expectedTail.insert(expectedTail.end(), unique.begin(), unique.end());
    expectedTail.insert(expectedTail.end(), {"", "", "Total files:" + std::to_string(tree.files.size()),
                                             "Signed files:" + std::to_string(signedFiles), "Unsigned NI files:0",
                                             "All unique thumbprints:" + std::to_string(unique.size())});
    expectedTail.insert(expectedTail.end(), unique.begin(), unique.end());
    EXPECT_EQ(tail, expectedTail);
}

TEST_F(ListModeTest, SignedScriptsCabinetsAndCatalogsAreReportedAndCatalogsInTheWalkSkipped)
{
    if (!Fixtures::OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    const Fixtures::TempDir& dir = sandbox_.Dir();
    const Fixtures::Bytes script{'G', 'e', 't', '-', 'D', 'a', 't', 'e', '\r', '\n'};
    const std::string ps1 =
        dir.Write("tree/setup.ps1", Fixtures::SignWithOsslsigncode(script, "setup.ps1", *pki_, {}, dir));
    const std::string cab =
        dir.Write("tree/data.cab",
                  Fixtures::SignWithOsslsigncode(Fixtures::BuildCabinet("a.txt", script), "data.cab", *pki_, {}, dir));
    dir.Write("tree/vendor.cat", Fixtures::BuildCatalog({}, Fixtures::Signer::FromPki(*pki_)));
    const std::string catalogs = dir.MakeDirectory("catalogs");
    const std::string list = WriteList("\"" + dir.Path() + "/tree\" \"" + catalogs + "\"\n");

    const std::vector<std::string> lines = Lines(sandbox_.Run({"-c", catalogs, "-i", list}).output);
    std::map<std::string, int> linesPerFile;
    for (const std::string& line : lines)
        if (line.size() > 66 && line[64] == ' ' && line.back() == '"')
            ++linesPerFile[line.substr(66, line.size() - 67)];
    const std::map<std::string, int> expected{{cab, 3}, {ps1, 3}};
    EXPECT_EQ(linesPerFile, expected);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Total files:2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Signed files:2"), lines.end());
}

TEST_F(ListModeTest, LinesAndNamesFollowTheListRules)
{
    const Fixtures::SampleTreeOptions options{
        .embeddedOnly = 1, .catalogOnly = 0, .both = 0, .flatCatalogOnly = 0, .unsignedFiles = 0};
    Fixtures::SampleTree tree = Fixtures::BuildSampleTree(sandbox_.Root() + "/samples", *pki_, options);
    const Fixtures::SampleFile& signedFile = tree.files.at(0);

    // A second tree: an unsigned native image, names that are never examined, and a link back to
    // its own root that must not make the walk go round.
    const std::string other = sandbox_.Dir().MakeDirectory("other");
    Fixtures::PeOptions pe;
    pe.seed = 5;
    sandbox_.Dir().Write("other/foo.NI.dll", Fixtures::BuildPe(pe));
    sandbox_.Dir().WriteText("other/abc", "short name");
    sandbox_.Dir().WriteText("other/x.CAT", "a catalog is never a member");
    sandbox_.Dir().MakeDirectory("other/sub");
    fs::create_directory_symlink(other, other + "/sub/loop");

    // The same signed file reached from two lines; a line with one field; an empty line; a line
    // naming a file rather than a directory; Windows line ends.
    const std::string list = WriteList("\"" + fs::path(signedFile.path).parent_path().string() + "\" first\r\n" +
                                       "onlyonefield\r\n" + "\r\n" + "\"" + other + "\" \"two words\"\r\n" + "\"" +
                                       signedFile.path + "\" file\r\n" + "\"" + tree.filesDir + "\" again\r\n");
    Fixtures::ProcessResult result = sandbox_.Run({"-c", tree.catalogsDir, "-i", list});
    EXPECT_EQ(result.exitCode, 255);

    const std::vector<std::string>& chain = signedFile.blocks.at(0);
    std::string chainLines, uniqueBlock;
    std::set<std::string> sorted(chain.begin(), chain.end());
    for (const std::string& thumbprint : chain) chainLines += thumbprint + " \"" + signedFile.path + "\"\n";
    for (const std::string& thumbprint : sorted) uniqueBlock += thumbprint + "\n";
    const std::string uniqueOfChain = "\nUnique thumbprints:3\n" + uniqueBlock + "\n\n";
    const std::string nothing = "\nUnique thumbprints:0\n\n\n";

    const std::string expected = "Process path:\"" + fs::path(signedFile.path).parent_path().string() +
                                 "\" catpath:\"first\"\n" + chainLines + uniqueOfChain +                    //
                                 "Error on line onlyonefield\n" +                                           //
                                 "Error on line \n" +                                                       //
                                 "Process path:\"" + other + "\" catpath:\"two words\"\n" +                 //
                                 kBlanks + "\"" + other + "/foo.NI.dll\"\n" + nothing +                     //
                                 "Process path:\"" + signedFile.path + "\" catpath:\"file\"\n" + nothing +  //
                                 "Process path:\"" + tree.filesDir + "\" catpath:\"again\"\n" + chainLines +
                                 uniqueOfChain +                                           //
                                 "Total files:3\nSigned files:2\nUnsigned NI files:1\n" +  //
                                 "All unique thumbprints:3\n" + uniqueBlock;
    EXPECT_EQ(result.output, expected);
}

TEST_F(ListModeTest, LineLongerThanTheBufferIsReadAsTwoLines)
{
    const std::string empty = sandbox_.Dir().MakeDirectory("empty");
    const std::string head = "\"" + empty + "\" ";
    const std::string catalogPath(2047 - head.size(), 'c');  // fills the first 2047 bytes exactly
    const std::string rest(100, 'r');
    const std::string list = WriteList(head + catalogPath + rest + "\n");

    Fixtures::ProcessResult result = sandbox_.Run({"-c", empty, "-i", list});
    EXPECT_EQ(result.output, "Process path:\"" + empty + "\" catpath:\"" + catalogPath + "\"\n" +
                                 "\nUnique thumbprints:0\n\n\n" + "Error on line " + rest + "\n" +
                                 "Total files:0\nSigned files:0\nUnsigned NI files:0\nAll unique thumbprints:0\n");
}

TEST_F(ListModeTest, MissingListFilePrintsNothingAndSaysWhyOnStandardError)
{
    const std::string catalogs = sandbox_.Dir().MakeDirectory("catalogs");
    const std::string list = sandbox_.Root() + "/no-list.txt";
    Fixtures::ProcessResult result = sandbox_.Run({"-c", catalogs, "-i", list});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.output, "");

    // Standard error alone, through a shell that swaps the streams.
    Fixtures::ProcessResult errors = Fixtures::RunProcess(
        "/bin/sh", {"-c", "\"$0\" -c \"$1\" -i \"$2\" 2>&1 >/dev/null", sandbox_.Tool(), catalogs, list});
    EXPECT_EQ(errors.exitCode, 255);
    EXPECT_EQ(errors.output, "Error 23 Open " + list + " failed with error 2\n");
}

}  // namespace
