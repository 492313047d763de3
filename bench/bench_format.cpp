// Throughput of the formatting engine, SHA-256 and the hexadecimal codec.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cx/Format.h"
#include "cx/hash/SHA256Hash.h"
#include "cx/str/HexBinStr.h"

namespace {

void FormatStatusLine(benchmark::State& state)
{
    char buffer[1024];
    std::uint32_t i = 0;
    for (auto _ : state) {
        CX::FormatToBuffer(buffer, 1023, "Open {1} failed with error {2} after {3:.5} s [{4:X}]", "C:\\dir\\file.exe",
                           ++i, 0.125, std::uint64_t{0xDEADBEEF});
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FormatStatusLine);

void FormatWidePath(benchmark::State& state)
{
    std::u16string path = u"C:\\Windows\\System32\\drivers\\etc\\some-rather-long-file-name.sys";
    CX::String out;
    for (auto _ : state) {
        out.clear();
        CX::FormatToString(out, "Processing '{1}'", path);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FormatWidePath);

void PrintThumbprints(benchmark::State& state)
{
    std::FILE* sink = std::fopen("/dev/null", "w");
    const char* thumbprint = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
    for (auto _ : state) CX::Print(sink, "{1}\n", thumbprint);
    std::fclose(sink);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrintThumbprints);

void Sha256(benchmark::State& state)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
    CX::Hash::SHA256Hash hash;
    std::uint8_t digest[32];
    // The loops measure the calls; their results are checked by the tests.
    for (auto _ : state) {
        (void)hash.Reset(0);
        (void)hash.Update(data.data(), static_cast<std::uint32_t>(data.size()));
        (void)hash.Final(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Sha256)->Arg(1500)->Arg(1 << 20);

void HexThumbprint(benchmark::State& state)
{
    std::uint8_t digest[32] = {};
    CX::Str::HexBinStr hex;
    char text[65] = {};
    for (auto _ : state) {
        (void)hex.Encode(digest, 32, text, 64);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HexThumbprint);

}  // namespace

BENCHMARK_MAIN();
