#include "tests/tool/ToolSandbox.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

ToolSandbox::ToolSandbox()
{
    binDir_ = dir_.MakeDirectory("bin");
    tool_ = Fixtures::CopyExecutable(KESTREL_TOOL_EXE, binDir_);
    emptyDir_ = dir_.MakeDirectory("no-anchors");
}

void ToolSandbox::TrustOnly(const std::vector<const Fixtures::Identity*>& anchors)
{
    anchors_ = dir_.Path() + "/anchors.pem";
    Fixtures::WritePemBundle(anchors_, anchors);
}

Fixtures::ProcessResult ToolSandbox::Run(const std::vector<std::string>& arguments) const
{
    return RunProgram(tool_, arguments);
}

Fixtures::ProcessResult ToolSandbox::RunProgram(const std::string& program,
                                                const std::vector<std::string>& arguments) const
{
    return Fixtures::RunProcess(program, arguments, {{"SSL_CERT_FILE", anchors_}, {"SSL_CERT_DIR", emptyDir_}});
}

DeepTree::DeepTree(const std::string& root, int levels, bool filesOnEveryLevel)
    : root_(root), name_(250, 'n'), fileName_(filesOnEveryLevel ? std::string(246, 'f') + ".exe" : "")
{
    int fd = open(root.c_str(), O_DIRECTORY | O_RDONLY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        if (!fileName_.empty()) close(openat(fd, fileName_.c_str(), O_CREAT | O_WRONLY, 0600));
        mkdirat(fd, name_.c_str(), 0700);
        int next = openat(fd, name_.c_str(), O_DIRECTORY | O_RDONLY);
        close(fd);
        fd = next;
    }
    if (fd >= 0) {
        close(openat(fd, "deep.exe", O_CREAT | O_WRONLY, 0600));
        close(fd);
    }
    levels_ = levels;
}

DeepTree::~DeepTree() { Remove(open(root_.c_str(), O_DIRECTORY | O_RDONLY), levels_); }

void DeepTree::Remove(int fd, int levels)
{
    if (fd < 0) return;
    if (levels == 0) {
        unlinkat(fd, "deep.exe", 0);
    } else {
        if (!fileName_.empty()) unlinkat(fd, fileName_.c_str(), 0);
        Remove(openat(fd, name_.c_str(), O_DIRECTORY | O_RDONLY), levels - 1);
        unlinkat(fd, name_.c_str(), AT_REMOVEDIR);
    }
    close(fd);
}

std::string DetailText(const std::vector<std::vector<std::string>>& blocks)
{
    std::string text;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (b > 0) text += "\n";
        for (const std::string& thumbprint : blocks[b]) text += thumbprint + "\n";
    }
    return text;
}

std::string FirstThumbprints(const std::vector<std::vector<std::string>>& blocks)
{
    std::string text;
    for (const auto& block : blocks)
        if (!block.empty()) text += block.front() + "\n";
    return text;
}

namespace {

struct Database {
    sqlite3* handle = nullptr;
    explicit Database(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~Database() { sqlite3_close(handle); }
};

}  // namespace

std::vector<std::string> StoredCatalogs(const std::string& database)
{
    Database db(database);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle, "SELECT [id], [path], [ntfs_file_usn] FROM [catalogs] ORDER BY [path]", -1, &stmt,
                       nullptr);
    std::vector<std::string> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.push_back(std::to_string(sqlite3_column_int64(stmt, 0)) + " " +
                       reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)) + " " +
                       std::to_string(sqlite3_column_int64(stmt, 2)));
    }
    sqlite3_finalize(stmt);
    return rows;
}

int StoredHashCount(const std::string& database)
{
    Database db(database);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle, "SELECT count(*) FROM [hashes]", -1, &stmt, nullptr);
    int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return count;
}
