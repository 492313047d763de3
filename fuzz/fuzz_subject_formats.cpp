// Any bytes as a signed file of each format told by bytes or name: cabinet, catalog given as the
// file, and scripts of each comment syntax. The first byte picks the name; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/trust/EmbeddedSignature.h"
#include "platform/linux/trust/FileDigests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Platform::Detail;
    if (size == 0) return 0;
    static const char* const kNames[] = {"a.cab", "a.cat", "a.ps1", "a.ps1xml", "a.mof", "a.msi", "a.bin"};
    const std::string name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    auto file = FileDigests::FromBytes(ReadBuffer(data + 1, data + size), name);
    file->SubjectDigest(DigestAlgorithm::Sha1);
    file->ContentDigest(DigestAlgorithm::Sha256);
    EmbeddedSignature::Verify(*file, 0, 1700000000);
    EmbeddedSignature::Verify(*file, 1, 1700000000);
    return 0;
}
