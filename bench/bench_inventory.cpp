// Listing cached objects through the inventory: objects per second and the memory the listing
// adds, beside a floor that only steps the same query. Every object has three paths and two
// signers of two certificates, so the query yields twelve rows per object.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/db/DBModule.h"
#include "engine/db/services/DBInventory.h"
#include "engine/db/services/DatabaseServices.h"
#include "engine/db/services/IDBInventory.h"

namespace {

// A host without modules and without its own case folding.
class BareEngine : public TQ::IEngine {
public:
    TQ::IEngineModule* GetModule(const char*) override { return nullptr; }
    const TQ_Environment* GetEnvironment() override { return nullptr; }
    void* GetEngineInterface(const char*) override { return nullptr; }
};

double ResidentMegabytes()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class Cache {
public:
    explicit Cache(int objects)
        : directory_(std::filesystem::temp_directory_path() /
                     ("kestrel-bench-inventory-" + std::to_string(std::random_device()())))
    {
        std::filesystem::create_directories(directory_);
        module_ =
            std::make_unique<TQ::DBModule>(TQ::DBModule::Options{directory_.string(), TQ::CreateDatabaseServices()});
        ok_ = module_->Init(&engine_).IsOk() && Fill(objects);
    }
    ~Cache()
    {
        (void)module_->Uninit(1);  // always succeeds
        module_.reset();
        std::filesystem::remove_all(directory_);
    }
    bool Ok() const { return ok_; }
    TQ::IDBInventory* Inventory()
    {
        return static_cast<TQ::IDBInventory*>(module_->GetService(TQ::IDBInventory::kServiceName));
    }
    sqlite3* Db() { return module_->MainDb().Handle(); }

private:
    bool Fill(int objects)
    {
        const std::string n = std::to_string(objects);
        const std::string sql =
            "BEGIN TRANSACTION;"
            "INSERT INTO [volumes] ([id], [volume_guid], [ntfs_journal_id]) VALUES "
            "(1, '{01234567-89ab-cdef-0123-456789abcdef}', 7);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
            "INSERT INTO [objects_thumbprints] ([id], [thumbprint]) SELECT i, randomblob(32) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            n +
            ") "
            "INSERT INTO [objects] ([id], [file_type], [file_description], [product_name], [publisher], "
            "[file_version], [product_version], [file_size], [fingerprint], [signing_level]) "
            "SELECT i, 0, 'Sample application ' || i, 'Sample Suite', 'Sample Publisher', x'0000010000000A00', "
            "x'0000000000000A00', 4096 + i, randomblob(32), 12 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            n +
            "), "
            "p(k) AS (VALUES (0), (1), (2)) "
            "INSERT INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [ntfs_file_usn], [path]) "
            "SELECT i, 1, i * 3 + k, 1, printf('Program Files\\Vendor %d\\bin%d\\app%d.exe', i % 97, k, i) FROM n, p;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            n +
            "), "
            "c(s, j) AS (VALUES (0, 0), (0, 1), (1, 0), (1, 1)) "
            "INSERT INTO [objects_thumbprints_xref] ([object_id], [thumbprint_id], [sig_level]) "
            "SELECT i, 1 + (i + s * 7 + j * 13) % 64, s * 65536 + j FROM n, c;"
            "COMMIT TRANSACTION;";
        return sqlite3_exec(Db(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    std::filesystem::path directory_;
    BareEngine engine_;
    std::unique_ptr<TQ::DBModule> module_;
    bool ok_ = false;
};

struct Counter {
    std::uint64_t objects = 0;
    std::uint64_t paths = 0;
    double baseMegabytes = 0;
    double peakMegabytes = 0;

    static std::uint32_t Count(const TQ::InventoryObject* object, void* context)
    {
        auto* counter = static_cast<Counter*>(context);
        ++counter->objects;
        counter->paths += object->pathCount;
        if (counter->objects % 4096 == 0)
            counter->peakMegabytes = std::max(counter->peakMegabytes, ResidentMegabytes());
        return 0;
    }
};

void BM_GetObjects(benchmark::State& state)
{
    Cache cache(static_cast<int>(state.range(0)));
    if (!cache.Ok()) return state.SkipWithError("cache setup failed");
    TQ::IDBInventory* inventory = cache.Inventory();
    double objects = 0;
    double growth = 0;
    for (auto _ : state) {
        Counter counter;
        counter.baseMegabytes = counter.peakMegabytes = ResidentMegabytes();
        auto start = std::chrono::steady_clock::now();
        if (inventory->GetObjects(&Counter::Count, &counter, nullptr).IsError())
            return state.SkipWithError("listing failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (counter.objects != static_cast<std::uint64_t>(state.range(0)) || counter.paths != 3 * counter.objects)
            return state.SkipWithError("wrong listing");
        objects += static_cast<double>(counter.objects);
        growth = std::max(growth, counter.peakMegabytes - counter.baseMegabytes);
    }
    state.counters["objects_per_second"] = benchmark::Counter(objects, benchmark::Counter::kIsRate);
    state.counters["listing_growth_MB"] = growth;
    state.counters["peak_resident_MB"] = ResidentMegabytes();
}
BENCHMARK(BM_GetObjects)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same statement stepped over every row with nothing read.
void BM_QueryFloor(benchmark::State& state)
{
    Cache cache(static_cast<int>(state.range(0)));
    if (!cache.Ok()) return state.SkipWithError("cache setup failed");
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(cache.Db(), TQ::DBInventory::SelectObjectsStatement().Sql(), -1, &statement, nullptr) !=
        SQLITE_OK)
        return state.SkipWithError("prepare failed");
    double objects = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        objects += static_cast<double>(state.range(0));
    }
    sqlite3_finalize(statement);
    state.counters["objects_per_second"] = benchmark::Counter(objects, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueryFloor)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
