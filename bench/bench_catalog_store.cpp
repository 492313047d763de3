// Start-up cost of the catalog hash store: a first run that stores every
// member hash, and a later run over catalogs that have not changed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/db/DBModule.h"

namespace {

// Processor time of the whole process, so that a busy machine does not hide the figure.
double ProcessSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

constexpr int kMembersPerCatalog = 250;
// The SHA-1 member hashes of most catalogs.
constexpr std::uint32_t kHashLength = 20;
constexpr char16_t kVolume[] = u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\";

struct Catalog {
    std::u16string path;
    std::int64_t fileId;
    std::vector<std::array<std::uint8_t, kHashLength>> members;
};

std::vector<Catalog> MakeCatalogs(int count)
{
    std::mt19937_64 random(20261208);
    std::vector<Catalog> catalogs(count);
    for (int c = 0; c < count; ++c) {
        catalogs[c].path = u"C:\\Windows\\System32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\package_" +
                           std::u16string(1, u'a' + c % 26) +
                           std::u16string(std::to_string(c).begin(), std::to_string(c).end()) + u".cat";
        catalogs[c].fileId = 1000 + c;
        catalogs[c].members.resize(kMembersPerCatalog);
        for (auto& hash : catalogs[c].members)
            for (auto& byte : hash) byte = static_cast<std::uint8_t>(random());
        // A sorted trust list hands its members over in order.
        std::sort(catalogs[c].members.begin(), catalogs[c].members.end());
    }
    return catalogs;
}

class Store {
public:
    Store()
        : directory_(std::filesystem::temp_directory_path() /
                     ("kestrel-bench-" + std::to_string(std::random_device()())))
    {
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        module_ = std::make_unique<TQ::DBModule>(TQ::DBModule::Options{directory_.string(), {}});
        ok_ = module_->Init(nullptr).IsOk();
    }
    ~Store()
    {
        (void)module_->Uninit(1);  // always succeeds
        module_.reset();
        std::filesystem::remove_all(directory_);
    }
    bool Ok() const { return ok_; }
    double endSeconds = 0;  // the commit of the last run

    // One catalog run, each catalog's members one call each or all in one call
    // (as the catalog processor hands them over); false on any unexpected status.
    bool Run(const std::vector<Catalog>& catalogs, bool batched = true)
    {
        if (module_->BeginProcessCatFiles().IsError()) return false;
        std::vector<TQ::CatalogHash> hashes;
        for (const Catalog& catalog : catalogs) {
            CX::Status status = module_->AddCatalog(kVolume, 7, catalog.fileId, 1, catalog.path.c_str());
            if (status.code == TQ::DBStatusCode::CatalogUnchanged) continue;
            if (status.IsError()) return false;
            if (batched) {
                hashes.clear();
                for (const auto& hash : catalog.members) hashes.push_back({hash.data(), kHashLength});
                if (module_->AddCatalogHashes(catalog.path.c_str(), hashes.data(), kMembersPerCatalog).IsError())
                    return false;
                continue;
            }
            for (const auto& hash : catalog.members)
                if (module_->AddCatalogHash(catalog.path.c_str(), hash.data(), kHashLength).IsError()) return false;
        }
        auto start = std::chrono::steady_clock::now();
        bool ended = module_->EndProcessCatFiles().IsOk();
        endSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ended;
    }

private:
    std::filesystem::path directory_;
    std::unique_ptr<TQ::DBModule> module_;
    bool ok_ = false;
};

void BM_FirstRun(benchmark::State& state)
{
    const auto catalogs = MakeCatalogs(static_cast<int>(state.range(0)));
    double hashes = 0;
    double processorSeconds = 0;
    double endSeconds = 0;
    for (auto _ : state) {
        Store store;
        if (!store.Ok()) return state.SkipWithError("Init failed");
        auto start = std::chrono::steady_clock::now();
        double processorStart = ProcessSeconds();
        if (!store.Run(catalogs, state.range(1) != 0)) return state.SkipWithError("catalog run failed");
        processorSeconds += ProcessSeconds() - processorStart;
        endSeconds += store.endSeconds;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        hashes += static_cast<double>(catalogs.size()) * kMembersPerCatalog;
    }
    state.counters["hashes_per_second"] = benchmark::Counter(hashes, benchmark::Counter::kIsRate);
    state.counters["hashes_per_cpu_second"] = hashes / processorSeconds;
    state.counters["commit_seconds"] = endSeconds / static_cast<double>(state.iterations());
}
// Second argument: 0 hands members over one call each, 1 all of a catalog's in one call.
BENCHMARK(BM_FirstRun)
    ->ArgNames({"catalogs", "batched"})
    ->Args({200, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_UnchangedRun(benchmark::State& state)
{
    const auto catalogs = MakeCatalogs(static_cast<int>(state.range(0)));
    Store store;
    if (!store.Ok() || !store.Run(catalogs)) return state.SkipWithError("first run failed");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!store.Run(catalogs)) return state.SkipWithError("unchanged run failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_UnchangedRun)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
