// Costs of the file-system queries the catalog walk and the list mode repeat per file.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "engine/support/FileSystemHelper.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "tests/fixtures/PeBuilder.h"
#include "tests/platform/fs/FsTestSupport.h"

namespace {

// One directory of catalog-sized files shared by the benchmarks.
const FsTest::TempDir& Tree()
{
    static FsTest::TempDir dir;
    static bool filled = [] {
        for (int i = 0; i < 2000; ++i)
            FsTest::WriteFile(dir / ("c" + std::to_string(i) + ".cat"), std::string(4096, 'c'));
        Fixtures::PeOptions options;
        options.version = Fixtures::VersionResource{};
        Fixtures::Bytes pe = Fixtures::BuildPe(options);
        FsTest::WriteFile(dir / "app.exe", std::string(pe.begin(), pe.end()));
        return true;
    }();
    (void)filled;
    return dir;
}

void BM_EnumerateCatalogs(benchmark::State& state)
{
    const std::u16string pattern = FsTest::W(Tree() / "*.cat");
    std::size_t entries = 0;
    for (auto _ : state) {
        Platform::WIN32_FIND_DATAW data;
        Platform::HANDLE h = Platform::FindFirstFileW(pattern.c_str(), &data);
        do {
            ++entries;
        } while (Platform::FindNextFileW(h, &data));
        Platform::FindClose(h);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_EnumerateCatalogs)->Unit(benchmark::kMillisecond);

void BM_CatalogIdentity(benchmark::State& state)
{
    auto& helper = TQ::FileSystemHelper::Instance();
    const std::u16string path = FsTest::W(Tree() / "c7.cat");
    for (auto _ : state) {
        Platform::HANDLE h =
            TQ::FileSystemHelper::OpenFile(path.c_str(), Platform::SYNCHRONIZE | Platform::FILE_READ_ATTRIBUTES);
        std::uint64_t id = 0, usn = 0;
        benchmark::DoNotOptimize(helper.GetFileId(h, id).code);
        benchmark::DoNotOptimize(TQ::FileSystemHelper::GetFileUsn(path.c_str(), h, usn).code);
        Platform::CloseHandle(h);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CatalogIdentity);

// The catalog walk's own way: each catalog opened by its name from the folder's handle, its file
// id and update sequence number from its one change record.
void BM_CatalogIdentityBelowFolder(benchmark::State& state)
{
    auto& helper = TQ::FileSystemHelper::Instance();
    Platform::HANDLE folder = TQ::FileSystemHelper::OpenDirectory(FsTest::W(Tree().Path()).c_str());
    const std::u16string path = FsTest::W(Tree() / "c7.cat");
    for (auto _ : state) {
        Platform::HANDLE h =
            helper.OpenBelow(folder, u"c7.cat", Platform::SYNCHRONIZE | Platform::FILE_READ_ATTRIBUTES);
        std::uint64_t id = 0, usn = 0;
        benchmark::DoNotOptimize(TQ::FileSystemHelper::GetFileIdAndUsn(path.c_str(), h, id, usn).code);
        Platform::CloseHandle(h);
    }
    Platform::CloseHandle(folder);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CatalogIdentityBelowFolder);

void BM_VolumeNameAndJournal(benchmark::State& state)
{
    auto& helper = TQ::FileSystemHelper::Instance();
    const std::u16string path = FsTest::W(Tree().Path());
    for (auto _ : state) {
        CX::WString name;
        benchmark::DoNotOptimize(TQ::FileSystemHelper::GetVolumeName(path.c_str(), name).code);
        Platform::HANDLE volume = helper.OpenVolume(path.c_str());
        std::uint64_t journal = 0;
        benchmark::DoNotOptimize(TQ::FileSystemHelper::GetUsnJournalId(volume, journal).code);
        Platform::CloseHandle(volume);
    }
}
BENCHMARK(BM_VolumeNameAndJournal);

void BM_GetVersionInfo(benchmark::State& state)
{
    const std::u16string path = FsTest::W(Tree() / "app.exe");
    for (auto _ : state) {
        TQ::VersionInfo info;
        benchmark::DoNotOptimize(TQ::FileSystemHelper::GetVersionInfo(path.c_str(), info).code);
    }
}
BENCHMARK(BM_GetVersionInfo);

}  // namespace

BENCHMARK_MAIN();
