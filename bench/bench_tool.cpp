// Whole-tool figures, each run of the tool a separate process as a user would start it:
//  - start-up over 2,000 catalogs of 250 members each (500,000 member hashes): the first run,
//    which reads and stores every catalog, and a second run, which finds them all unchanged;
//  - list mode over 2,000 PE files of about 200 KB (a third signed embedded, a third listed in a
//    catalog, a third unsigned), next to sha256sum over the same files: the floor that reading and
//    hashing the bytes sets;
//  - list mode on real-shaped signatures: chains of four certificates from a handful of signers,
//    SHA-1 and SHA-256, RFC 3161 and PKCS #9 timestamps, the system's certificate bundle and
//    directory as anchors (with the test root added), over 2,000 files and over 32,000 (the same
//    files hard-linked sixteen times, for memory that must stay flat), beside the exact floor:
//    one read per file and the image digests its checks need (SHA-1 for every file, SHA-256
//    where the signature uses it), measured in this process in the same run;
//  - single-file mode on one such signed file with a 2,000-catalog store and system anchors.
// Times are wall-clock; the machine's other load shows in them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/pe/PeImage.h"
#include "platform/linux/trust/Digest.h"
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

// The system's anchors as a real installation has them, with the test root added to the bundle.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kSystemCertificateDirectory = "/etc/ssl/certs";
constexpr int kRealShapedCopies = 16;  // 32,000 files from the 2,000

struct RealShapedTree {
    Fixtures::TestPki pki = Fixtures::MakeTestPki({.namePrefix = "Kestrel Bench"});
    std::vector<Fixtures::Identity> authorities;  // issuing authorities under pki's intermediate
    std::vector<Fixtures::Identity> leaves;
    std::string anchors;
    std::string filesDir;
    std::string manyFilesDir;
    std::string catalogsDir;
    std::string listFile;
    std::string manyListFile;
    std::string signedFile;
    std::vector<std::string> files;
    std::vector<bool> usesSha256;  // the embedded signature's digest is SHA-256
    std::uint64_t totalBytes = 0;
    int signedFiles = 0;

    RealShapedTree()
    {
        Workspace& ws = TheWorkspace();
        anchors = ws.dir.Path() + "/system-and-test.pem";
        {
            std::ifstream system(kSystemBundle, std::ios::binary);
            std::ofstream out(anchors, std::ios::binary);
            out << system.rdbuf() << pki.root.Pem();
        }
        // Four certificates per chain: leaf, issuing authority, intermediate, root.
        for (int i = 0; i < 2; ++i)
            authorities.push_back(Fixtures::MakeCertificate({.commonName = "Kestrel Bench Issuing " + std::to_string(i),
                                                             .usage = Fixtures::Usage::CertificateAuthority,
                                                             .issuer = &pki.intermediate}));
        for (int i = 0; i < 4; ++i)
            leaves.push_back(Fixtures::MakeCertificate({.commonName = "Kestrel Bench Vendor " + std::to_string(i),
                                                        .usage = Fixtures::Usage::CodeSigning,
                                                        .issuer = &authorities[i % 2]}));

        filesDir = ws.dir.MakeDirectory("real");
        catalogsDir = ws.dir.MakeDirectory("real-catalogs");
        std::vector<Fixtures::CatalogEntry> members;
        for (int i = 0; i < kListFiles; ++i) {
            Fixtures::PeOptions options;
            options.codeSize = kCodeBytes + static_cast<std::uint32_t>(i % 7) * 64 * 1024;
            options.seed = static_cast<std::uint32_t>(i + 1);
            options.pe32Plus = i % 2 == 0;
            Fixtures::Bytes image = Fixtures::BuildPe(options);
            const std::string name = "dir" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".dll";
            bool sha256 = false;
            switch (i % 3) {
            case 0: {
                const int which = (i / 3) % 4;
                Fixtures::Signer signer = SignerFor(which);
                sha256 = signer.digest == Fixtures::Digest::Sha256;
                image = Fixtures::SignPe(image, signer);
                ++signedFiles;
                break;
            }
            case 1:
                members.push_back({std::u16string(name.begin(), name.end()), image});
                ++signedFiles;
                break;
            default: break;
            }
            files.push_back(ws.dir.Write("real/" + name, image));
            usesSha256.push_back(sha256);
            totalBytes += image.size();
        }
        signedFile = files[0];
        ws.dir.Write("real-catalogs/real.cat", Fixtures::BuildCatalog(members, SignerFor(0)));
        listFile = ws.dir.WriteText("real-list.txt", "\"" + filesDir + "\" \"" + catalogsDir + "\"\n");

        // The same files again under other names, without using the disk twice.
        manyFilesDir = ws.dir.MakeDirectory("real-many");
        for (int copy = 0; copy < kRealShapedCopies; ++copy)
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(filesDir)) {
                const fs::path target =
                    fs::path(manyFilesDir) / ("copy" + std::to_string(copy)) / fs::relative(entry.path(), filesDir);
                if (entry.is_directory())
                    fs::create_directories(target);
                else
                    fs::create_hard_link(entry.path(), target);
            }
        manyListFile = ws.dir.WriteText("real-many-list.txt", "\"" + manyFilesDir + "\" \"" + catalogsDir + "\"\n");
    }

    // Vendors sign with SHA-256 and an RFC 3161 token, one older vendor with SHA-1 and a PKCS #9
    // countersignature.
    Fixtures::Signer SignerFor(int which) const
    {
        Fixtures::Signer signer;
        signer.signer = &leaves[static_cast<std::size_t>(which)];
        signer.extraCertificates = {&authorities[static_cast<std::size_t>(which % 2)], &pki.intermediate};
        signer.digest = which == 1 ? Fixtures::Digest::Sha1 : Fixtures::Digest::Sha256;
        signer.timestamp = which == 1 ? Fixtures::TimestampKind::Pkcs9 : Fixtures::TimestampKind::Rfc3161;
        signer.timestampAuthority = &pki.tsa;
        return signer;
    }

    Fixtures::ProcessResult Run(const std::vector<std::string>& arguments) const
    {
        return Fixtures::RunProcessMeasured(
            TheWorkspace().tool, arguments,
            {{"SSL_CERT_FILE", anchors}, {"SSL_CERT_DIR", kSystemCertificateDirectory}});
    }
};

const RealShapedTree& TheRealShapedTree()
{
    static RealShapedTree tree;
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

void ListModeRealShaped(benchmark::State& state)
{
    Workspace& ws = TheWorkspace();
    const RealShapedTree& tree = TheRealShapedTree();
    const int copies = static_cast<int>(state.range(0)) / kListFiles;
    const std::string& list = copies > 1 ? tree.manyListFile : tree.listFile;
    ws.ForgetCatalogs();
    tree.Run({"-c", tree.catalogsDir, "-i", list});  // warm the page cache and the store
    const std::string totals = "Total files:" + std::to_string(kListFiles * copies) +
                               "\nSigned files:" + std::to_string(tree.signedFiles * copies) + "\n";
    std::uint64_t peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        Fixtures::ProcessResult result = tree.Run({"-c", tree.catalogsDir, "-i", list});
        if (result.output.find(totals) == std::string::npos)
            state.SkipWithError("list mode did not report the expected totals");
        ReportRun(state, result, peak);
        cpu += result.cpuSeconds;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["files/s"] =
        benchmark::Counter(double(kListFiles) * copies, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(tree.totalBytes) * copies / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
}

double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What no verifier of these files can avoid: reading each file once and the image digests its
// checks need.
void ExactFloor(benchmark::State& state)
{
    namespace D = Platform::Detail;
    const RealShapedTree& tree = TheRealShapedTree();
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = ProcessCpuSeconds();
        for (std::size_t i = 0; i < tree.files.size(); ++i) {
            const int fd = ::open(tree.files[i].c_str(), O_RDONLY | O_CLOEXEC);
            const off_t size = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
            if (size <= 0) {
                if (fd >= 0) ::close(fd);
                state.SkipWithError("unreadable file");
                break;
            }
            std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[static_cast<std::size_t>(size)]);
            const ssize_t got = ::pread(fd, bytes.get(), static_cast<std::size_t>(size), 0);
            ::close(fd);
            const D::ByteSpan data(bytes.get(), static_cast<std::size_t>(got < 0 ? 0 : got));
            const auto image = D::PeImage::Parse(data);
            const auto ranges = image ? image->AuthenticodeRanges() : std::nullopt;
            if (!ranges) {
                state.SkipWithError("not an image");
                break;
            }
            benchmark::DoNotOptimize(
                D::ComputeDigest(D::DigestAlgorithm::Sha1, data, *ranges, image->AuthenticodePadding()));
            if (tree.usesSha256[i])
                benchmark::DoNotOptimize(
                    D::ComputeDigest(D::DigestAlgorithm::Sha256, data, *ranges, image->AuthenticodePadding()));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += ProcessCpuSeconds() - startCpu;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["files/s"] = benchmark::Counter(kListFiles, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(tree.totalBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One signed file with a 2,000-catalog store that is up to date and the system's anchors.
void SingleFileWithStore(benchmark::State& state)
{
    Workspace& ws = TheWorkspace();
    const CatalogSet& set = TheCatalogSet();
    const RealShapedTree& tree = TheRealShapedTree();
    ws.ForgetCatalogs();
    tree.Run({"-c", set.directory, tree.signedFile});
    std::uint64_t peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        Fixtures::ProcessResult result = tree.Run({"-c", set.directory, tree.signedFile});
        if (result.exitCode != 0) state.SkipWithError("the signed file was not accepted");
        ReportRun(state, result, peak);
        cpu += result.cpuSeconds;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
}

BENCHMARK(StartupFirstRun)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(StartupSecondRun)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ListMode)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Sha256sumFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ListModeRealShaped)->Arg(kListFiles)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ListModeRealShaped)
    ->Arg(kListFiles* kRealShapedCopies)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ExactFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleFileWithStore)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
