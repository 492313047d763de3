// Speed of the trust provider's hot paths: the Authenticode image digest, a whole embedded
// verification of an open file, and catalog member checks against a catalog verified once.
#include <benchmark/benchmark.h>

#include "platform/Handles.h"
#include "platform/Trust.h"
#include "platform/linux/trust/FileDigests.h"
#include "tests/fixtures/Catalogs.h"
#include "tests/fixtures/Files.h"
#include "tests/fixtures/PeBuilder.h"
#include "tests/platform/trust/TrustCalls.h"

namespace {

using namespace Fixtures;

Bytes LargePe(std::uint32_t megabytes, std::uint32_t seed = 7)
{
    PeOptions options;
    options.codeSize = megabytes << 20;
    options.seed = seed;
    return BuildPe(options);
}

void ImageDigest(benchmark::State& state)
{
    const Bytes pe = LargePe(32);
    const auto algorithm = static_cast<Platform::Detail::DigestAlgorithm>(state.range(0));
    const auto image = Platform::Detail::PeImage::Parse(pe);
    const auto ranges = image->AuthenticodeRanges();
    for (auto _ : state) benchmark::DoNotOptimize(Platform::Detail::ComputeDigest(algorithm, pe, *ranges));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pe.size()));
}
BENCHMARK(ImageDigest)
    ->Arg(static_cast<int>(Platform::Detail::DigestAlgorithm::Sha1))
    ->Arg(static_cast<int>(Platform::Detail::DigestAlgorithm::Sha256))
    ->Unit(benchmark::kMillisecond);

// Open, read, SHA-256 image digest, signature and chain, catalog hash (SHA-1): what one file costs
// the certificate verifier on its embedded route.
void EmbeddedVerification(benchmark::State& state)
{
    TempDir dir;
    const TestPki& pki = SharedTestPki();
    UseAnchors({&pki.root}, dir);
    const Bytes pe = SignPe(LargePe(static_cast<std::uint32_t>(state.range(0))),
                            Signer::FromPki(pki, Digest::Sha256, TimestampKind::Rfc3161));
    const std::string path = dir.Write("signed.exe", pe);
    const std::u16string path16 = Platform::Detail::Utf8ToUtf16(path);
    for (auto _ : state) {
        TrustTest::FileHandle file(path);
        auto verdict = TrustTest::VerifyEmbedded(file.Get(), path16);
        if (verdict.result != 0) state.SkipWithError("not accepted");
        benchmark::DoNotOptimize(TrustTest::CatalogHashOf(file.Get()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pe.size()));
}
BENCHMARK(EmbeddedVerification)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// Members of one 2,000-member catalog: the catalog is read and verified once, each member costs
// its own digest and a lookup.
void CatalogMemberCheck(benchmark::State& state)
{
    TempDir dir;
    const TestPki& pki = SharedTestPki();
    UseAnchors({&pki.root}, dir);
    std::vector<CatalogEntry> members;
    std::vector<std::string> paths;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        const Bytes text{'f', static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), '\n'};
        members.push_back({u"f.inf", text, Digest::Sha1});
        if (i % 100 == 0) paths.push_back(dir.Write("m" + std::to_string(i) + ".inf", text));
    }
    const std::string catalog = dir.Write("big.cat", BuildCatalog(members, Signer::FromPki(pki)));
    std::size_t next = 0;
    for (auto _ : state) {
        auto verdict = TrustTest::VerifyCatalogMember(paths[next++ % paths.size()], catalog);
        if (verdict.result != 0) state.SkipWithError("not accepted");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(CatalogMemberCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
