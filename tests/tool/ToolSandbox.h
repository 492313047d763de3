#pragma once
// The tool as a user runs it: a copy of the executable in a fresh folder (its catalog database
// lands beside it), trusting only the anchors a test chooses.
#include <string>
#include <vector>

#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/Process.h"

class ToolSandbox {
public:
    ToolSandbox();

    const std::string& Root() const { return dir_.Path(); }
    const Fixtures::TempDir& Dir() const { return dir_; }
    std::string Tool() const { return tool_; }
    std::string Database() const { return binDir_ + "/tqcx.db"; }
    std::string BinDir() const { return binDir_; }

    void TrustOnly(const std::vector<const Fixtures::Identity*>& anchors);
    void TrustFile(const std::string& pemFile) { anchors_ = pemFile; }

    Fixtures::ProcessResult Run(const std::vector<std::string>& arguments) const;
    // Another program (a shell that starts the tool, for one) with the environment the tool gets.
    Fixtures::ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) const;

private:
    Fixtures::TempDir dir_;
    std::string binDir_;
    std::string tool_;
    std::string anchors_;
    std::string emptyDir_;
};

// Paths longer than the system takes: made one level at a time, relative to the level above, and
// removed the same way. The deepest level holds "deep.exe"; with filesOnEveryLevel every level
// also holds a file whose name is as long as the folders', so that the last level the walk can
// read lists a file that cannot be opened.
class DeepTree {
public:
    DeepTree(const std::string& root, int levels, bool filesOnEveryLevel = false);
    ~DeepTree();
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

private:
    void Remove(int fd, int levels);

    std::string root_, name_, fileName_;
    int levels_ = 0;
};

// The expected detail-mode text of a file: blocks of thumbprints, one per line, blocks separated
// by one empty line.
std::string DetailText(const std::vector<std::vector<std::string>>& blocks);
// Without detail: the first thumbprint of each block, one per line.
std::string FirstThumbprints(const std::vector<std::vector<std::string>>& blocks);

// Rows of the catalog store, as (id, path, usn) text lines in path order.
std::vector<std::string> StoredCatalogs(const std::string& database);
int StoredHashCount(const std::string& database);
