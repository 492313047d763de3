// The real-world corpus through the whole tool: every row of its expected results in single-file
// mode, with and without detail, and the totals of a list run over all packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/tool/ToolSandbox.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string catalogsDir;
    std::string file;
    int exitCode;
    std::vector<std::vector<std::string>> blocks;
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

class CorpusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        corpus_ = fs::path(KESTREL_SHARED_DIR) / "corpus";
        if (!fs::exists(corpus_ / "expected.tsv")) GTEST_SKIP() << "no shared corpus at " << corpus_;
        sandbox_.TrustFile((corpus_ / "trust" / "roots.pem").string());

        std::ifstream in(corpus_ / "expected.tsv");
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::vector<std::string> fields = Split(line, '\t');
            ASSERT_GE(fields.size(), 3u) << line;
            Row row{(corpus_ / fields[0]).string(), (corpus_ / fields[1]).string(), std::stoi(fields[2]), {}};
            if (fields.size() > 3)
                for (const std::string& block : Split(fields[3], '|')) row.blocks.push_back(Split(block, ','));
            rows_.push_back(row);
        }
        ASSERT_FALSE(rows_.empty());
    }

    fs::path corpus_;
    ToolSandbox sandbox_;
    std::vector<Row> rows_;
};

TEST_F(CorpusTest, EveryFileGivesItsExpectedSignatures)
{
    for (const Row& row : rows_) {
        SCOPED_TRACE(row.file);
        Fixtures::ProcessResult detail = sandbox_.Run({"-d", "-c", row.catalogsDir, row.file});
        EXPECT_EQ(detail.exitCode, row.exitCode);
        EXPECT_EQ(detail.output, DetailText(row.blocks));
        Fixtures::ProcessResult brief = sandbox_.Run({"-c", row.catalogsDir, row.file});
        EXPECT_EQ(brief.exitCode, row.exitCode);
        EXPECT_EQ(brief.output, FirstThumbprints(row.blocks));
    }
}

TEST_F(CorpusTest, ListRunOverAllPackagesGivesTheImpliedTotals)
{
    // One catalogs directory holding every package's catalogs, one list line per package folder
    // directly under drivers (the top folder's own files come from a line of their own).
    const std::string catalogs = sandbox_.Dir().MakeDirectory("all-catalogs");
    std::set<std::string> catalogDirs;
    for (const Row& row : rows_) catalogDirs.insert(row.catalogsDir);
    for (const std::string& dir : catalogDirs)
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".cat")
                fs::copy_file(entry.path(), fs::path(catalogs) / entry.path().filename(),
                              fs::copy_options::overwrite_existing);

    std::map<std::string, const Row*> byFile;
    std::set<std::string> unique;
    unsigned signedFiles = 0;
    for (const Row& row : rows_) {
        byFile[row.file] = &row;
        if (row.exitCode == 0) ++signedFiles;
        for (const auto& block : row.blocks) unique.insert(block.begin(), block.end());
    }
    const std::string list = sandbox_.Dir().WriteText("list.txt", "\"" + (corpus_ / "drivers").string() + "\" all\n");

    Fixtures::ProcessResult result = sandbox_.Run({"-c", catalogs, "-i", list});
    EXPECT_EQ(result.exitCode, 255);

    // Every examined file prints exactly its expected lines.
    std::map<std::string, std::vector<std::string>> printed;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) {
        const std::size_t quote = line.find(" \"");
        if (line.rfind("Process path:", 0) == 0 || quote == std::string::npos || line.back() != '"') continue;
        printed[line.substr(quote + 2, line.size() - quote - 3)].push_back(line.substr(0, quote));
    }
    EXPECT_EQ(printed.size(), rows_.size());
    for (const auto& [file, lines] : printed) {
        SCOPED_TRACE(file);
        ASSERT_EQ(byFile.count(file), 1u);
        std::vector<std::string> expected;
        for (const auto& block : byFile[file]->blocks) expected.insert(expected.end(), block.begin(), block.end());
        if (expected.empty()) expected.push_back(std::string(64, ' '));
        EXPECT_EQ(lines, expected);
    }

    std::string totals = "Total files:" + std::to_string(rows_.size()) +
                         "\nSigned files:" + std::to_string(signedFiles) +
                         "\nUnsigned NI files:0\nAll unique thumbprints:" + std::to_string(unique.size()) + "\n";
    for (const std::string& thumbprint : unique) totals += thumbprint + "\n";
    ASSERT_GE(result.output.size(), totals.size());
    EXPECT_EQ(result.output.substr(result.output.size() - totals.size()), totals);
}

}  // namespace
