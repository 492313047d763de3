#pragma once
// Shared helpers of the database module tests: a private directory per test,
// a module configured for it, direct SQL on the module's connections, and a
// capture of the logger's lines.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "cx/log/IOutput.h"
#include "cx/log/Levels.h"
#include "engine/db/DBModule.h"
#include "tests/engine/db/TestHost.h"

namespace DBTest {

// A fresh directory under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string Narrow(std::u16string_view text);

// All rows of a query as text (NULL as "NULL"), columns joined with "|".
std::vector<std::string> Rows(sqlite3* db, const char* sql);
std::int64_t Scalar(sqlite3* db, const char* sql);

// Makes queued records and commands reach the database before the queuing call returns.
void FlushEveryEntry(TQ::DBModule& module);
// Queue size and interval through a "replace" configuration.
void ConfigureQueue(TQ::DBModule& module, std::uint32_t size, std::uint32_t interval);

// Lines the logger delivers while the capture lives, at the given logger level.
class LogCapture : public CX::Log::IOutput {
public:
    explicit LogCapture(std::uint32_t level = CX::Log::LevelDebug);
    ~LogCapture() override;
    CX::Status Write(std::uint32_t level, const char* channel, const char* line, std::uint32_t length) override;
    bool Contains(const std::string& text);
    std::vector<std::string> Lines();

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::uint32_t previousLevel_;
};

// A module in engine mode in its own directory, initialised by the fixture.
class EngineModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    sqlite3* Main() { return module->MainDb().Handle(); }
    sqlite3* Catalog() { return module->CatalogDb().Handle(); }

    TempDir dir;
    TestHost::Engine engine;
    std::unique_ptr<TQ::DBModule> module;
};

}  // namespace DBTest
