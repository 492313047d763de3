// Whole-tool figures, each run of the tool a separate process as a user would start it:
//  - start-up over 2,000 catalogs of 250 members each (500,000 member hashes): the first run,
//    which reads and stores every catalog, and a second run, which finds them all unchanged;
//  - list mode over 2,000 PE files of about 200 KB (a third signed embedded, a third listed in a
//    catalog, a third unsigned), next to sha256sum over the same files: the floor that reading and
//    hashing the bytes sets.
// Times are wall-clock; the machine's other load shows in them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/Process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCatalogs = 2000;
constexpr int kMembersPerCatalog = 250;
constexpr int kListFiles = 2000;
constexpr std::uint32_t kCodeBytes = 200 * 1024;

struct Workspace {
    Fixtures::TempDir dir;
    Fixtures::TestPki pki = Fixtures::MakeTestPki();
    std::string tool;
    std::string anchors;
    std::string emptyDir;

    Workspace()
    {
        tool = Fixtures::CopyExecutable(KESTREL_TOOL_EXE, dir.Path() + "/bin");
        anchors = dir.Path() + "/root.pem";
        Fixtures::WritePemBundle(anchors, {&pki.root});
        emptyDir = dir.MakeDirectory("no-anchors");
    }

    Fixtures::ProcessResult Run(const std::vector<std::string>& arguments) const
    {
        return Fixtures::RunProcessMeasured(tool, arguments, {{"SSL_CERT_FILE", anchors}, {"SSL_CERT_DIR", emptyDir}});
    }

    void ForgetCatalogs() const
    {
        for (const char* name : {"tqcx.db", "tqcx.db-wal", "tqcx.db-shm"}) fs::remove(dir.Path() + "/bin/" + name);
    }
};

Workspace& TheWorkspace()
{
    static Workspace workspace;
    return workspace;
}

struct CatalogSet {
    std::string directory;
    CatalogSet()
    {
        Workspace& ws = TheWorkspace();
        directory = ws.dir.MakeDirectory("catalog-set");
        Fixtures::WriteCatalogSet(directory, kCatalogs, kMembersPerCatalog, ws.pki);
    }
};

const CatalogSet& TheCatalogSet()
{
    static CatalogSet set;
    return set;
}

struct ListTree {
    std::string filesDir;
    std::string catalogsDir;
    std::string listFile;
    std::vector<std::string> files;
    std::uint64_t totalBytes = 0;

    ListTree()
    {
        Workspace& ws = TheWorkspace();
        filesDir = ws.dir.MakeDirectory("tree");
        catalogsDir = ws.dir.MakeDirectory("tree-catalogs");
        const Fixtures::Signer signer = Fixtures::Signer::FromPki(ws.pki);
        std::vector<Fixtures::CatalogEntry> members;
        for (int i = 0; i < kListFiles; ++i) {
            Fixtures::PeOptions options;
            options.codeSize = kCodeBytes;
            options.seed = static_cast<std::uint32_t>(i + 1);
            options.pe32Plus = i % 2 == 0;
            Fixtures::Bytes image = Fixtures::BuildPe(options);
            const std::string name = "dir" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".dll";
            switch (i % 3) {
            case 0: image = Fixtures::SignPe(image, signer); break;
            case 1: members.push_back({std::u16string(name.begin(), name.end()), image}); break;
            default: break;
            }
            files.push_back(ws.dir.Write("tree/" + name, image));
            totalBytes += image.size();
        }
        ws.dir.Write("tree-catalogs/tree.cat", Fixtures::BuildCatalog(members, signer));
        listFile = ws.dir.WriteText("list.txt", "\"" + filesDir + "\" \"" + catalogsDir + "\"\n");
    }
};

const ListTree& TheListTree()
{
    static ListTree tree;
    return tree;
}

void ReportRun(benchmark::State& state, const Fixtures::ProcessResult& result, std::uint64_t& peak)
{
    state.SetIterationTime(result.wallSeconds);
    peak = std::max(peak, result.peakResidentBytes);
}

void StartupFirstRun(benchmark::State& state)
{
    Workspace& ws = TheWorkspace();
    const CatalogSet& set = TheCatalogSet();
    std::uint64_t peak = 0;
    for (auto _ : state) {
        ws.ForgetCatalogs();
        ReportRun(state, ws.Run({"-c", set.directory, ws.dir.Path() + "/none.exe"}), peak);
    }
    state.counters["member_hashes/s"] =
        benchmark::Counter(double(kCatalogs) * kMembersPerCatalog, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
}

void StartupSecondRun(benchmark::State& state)
{
    Workspace& ws = TheWorkspace();
    const CatalogSet& set = TheCatalogSet();
    ws.ForgetCatalogs();
    ws.Run({"-c", set.directory, ws.dir.Path() + "/none.exe"});
    std::uint64_t peak = 0;
    for (auto _ : state) ReportRun(state, ws.Run({"-c", set.directory, ws.dir.Path() + "/none.exe"}), peak);
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
}

void ListMode(benchmark::State& state)
{
    Workspace& ws = TheWorkspace();
    const ListTree& tree = TheListTree();
    ws.Run({"-c", tree.catalogsDir, "-i", tree.listFile});  // warm the page cache and the store
    std::uint64_t peak = 0;
    for (auto _ : state) {
        Fixtures::ProcessResult result = ws.Run({"-c", tree.catalogsDir, "-i", tree.listFile});
        if (result.output.find("Total files:2000\nSigned files:1334\n") == std::string::npos)
            state.SkipWithError("list mode did not report the expected totals");
        ReportRun(state, result, peak);
    }
    state.counters["files/s"] = benchmark::Counter(kListFiles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(tree.totalBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
}

void Sha256sumFloor(benchmark::State& state)
{
    const ListTree& tree = TheListTree();
    for (auto _ : state) {
        Fixtures::ProcessResult result = Fixtures::RunProcess("/usr/bin/sha256sum", tree.files);
        state.SetIterationTime(result.wallSeconds);
    }
    state.counters["files/s"] = benchmark::Counter(kListFiles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(tree.totalBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(StartupFirstRun)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(StartupSecondRun)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ListMode)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Sha256sumFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
