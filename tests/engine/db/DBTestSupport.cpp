#include <gtest/gtest.h>

#include "tests/engine/db/DBTestSupport.h"

#include <atomic>
#include <cstring>
#include <random>

#include "cx/log/Logger.h"

namespace DBTest {

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("kestrel-db-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::vector<std::string> Rows(sqlite3* db, const char* sql)
{
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    if (rc != SQLITE_OK) return rows;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (i) row += "|";
            const unsigned char* text = sqlite3_column_text(statement, i);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rows;
}

std::int64_t Scalar(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    std::int64_t value = -1;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    if (statement && sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

void ConfigureQueue(TQ::DBModule& module, std::uint32_t size, std::uint32_t interval)
{
    TQ::ConfigurationRoot root;
    root.pdbSet = true;
    root.pdb.method = TQ::PDB::Method::Replace;
    root.pdb.writeQueue.size = size;
    root.pdb.writeQueue.interval = interval;
    ASSERT_TRUE(module.Configure(root).IsOk());
}

void FlushEveryEntry(TQ::DBModule& module) { ConfigureQueue(module, 1, 60000); }

LogCapture::LogCapture(std::uint32_t level) : previousLevel_(CX::Log::Logger::Instance().GetLevel())
{
    CX::Log::Logger::Instance().SetLevel(level);
    EXPECT_TRUE(CX::Log::Logger::Instance().AttachOutput(this, nullptr).IsOk());
}

LogCapture::~LogCapture()
{
    (void)CX::Log::Logger::Instance().DetachOutput(this);
    CX::Log::Logger::Instance().SetLevel(previousLevel_);
}

CX::Status LogCapture::Write(std::uint32_t, const char*, const char* line, std::uint32_t length)
{
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.emplace_back(line, length);
    return CX::Status::Ok();
}

bool LogCapture::Contains(const std::string& text)
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (const std::string& line : lines_)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> LogCapture::Lines()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
}

void EngineModuleTest::SetUp()
{
    module = std::make_unique<TQ::DBModule>(TQ::DBModule::Options{dir.Path().string(), {}});
    CX::Status status = module->Init(&engine);
    ASSERT_TRUE(status.IsOk()) << status.code << " " << status.message;
}

void EngineModuleTest::TearDown()
{
    if (module) {
        EXPECT_TRUE(module->Uninit(1).IsOk());
    }
    module.reset();
}

}  // namespace DBTest
