// The digest of a signed format's content, read from disk as the trust provider reads it, beside
// `openssl dgst -sha256` over the same 50 MB file in the same run: a cabinet and an installer
// package (4 KB sectors, twenty streams, one storage).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "platform/linux/trust/FileDigests.h"
#include "tests/fixtures/Cabinets.h"
#include "tests/fixtures/Files.h"
#include "tests/fixtures/Installers.h"
#include "tests/fixtures/Process.h"

namespace {

using namespace Fixtures;

constexpr std::size_t kSize = 50u << 20;

Bytes Noise(std::size_t size, std::uint32_t seed)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

struct Samples {
    TempDir dir;
    std::string cabinet;
    std::string installer;
};

const Samples& TheSamples()
{
    static Samples* samples = [] {
        auto* s = new Samples;
        s->cabinet = s->dir.Write("data.cab", BuildCabinet("payload.bin", Noise(kSize, 1)));
        InstallerLayout layout;
        layout.largeSectors = true;
        for (int i = 0; i < 19; ++i)
            layout.streams.push_back({u"Stream" + std::u16string(1, static_cast<char16_t>(u'A' + i)),
                                      Noise(kSize / 20, static_cast<std::uint32_t>(i))});
        layout.storageName = u"Binary";
        layout.storageStreams = {{u"Cab", Noise(kSize / 20, 99)}};
        s->installer = s->dir.Write("setup.msi", BuildInstaller(layout));
        return s;
    }();
    return *samples;
}

const std::string& SampleOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? TheSamples().cabinet : TheSamples().installer;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall time on a shared machine swings with its load; CPU seconds (user and system) are reported
// beside it for both sides.
void FormatDigest(benchmark::State& state)
{
    const std::string& path = SampleOf(state);
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        Platform::DWORD error = 0;
        auto file = Platform::Detail::FileDigests::ForPath(path, &error);
        if (!file || !file->ContentDigest(Platform::Detail::DigestAlgorithm::Sha256))
            state.SkipWithError("no content digest");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
    state.SetLabel(state.range(0) == 0 ? "cabinet" : "installer");
    state.counters["MB/s"] = benchmark::Counter(double(kSize) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void OpensslFloor(benchmark::State& state)
{
    const std::string& path = SampleOf(state);
    double cpu = 0;
    for (auto _ : state) {
        const ProcessResult result = RunProcessMeasured("/usr/bin/openssl", {"dgst", "-sha256", path});
        if (result.exitCode != 0) state.SkipWithError("openssl failed");
        state.SetIterationTime(result.wallSeconds);
        cpu += result.cpuSeconds;
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
    state.SetLabel(state.range(0) == 0 ? "cabinet" : "installer");
    state.counters["MB/s"] = benchmark::Counter(double(kSize) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(FormatDigest)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OpensslFloor)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
