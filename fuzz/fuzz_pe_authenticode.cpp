// Any bytes as a PE file: headers, certificate table, resources, the Authenticode digest and the
// signature verification of whatever the first certificate entry holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/pe/PeImage.h"
#include "platform/linux/trust/EmbeddedSignature.h"
#include "platform/linux/trust/FileDigests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Platform::Detail;
    auto file = FileDigests::FromBytes(ReadBuffer(data, data + size));
    if (const PeImage* image = file->Image()) {
        image->Resources(PeImage::kResourceTypeVersion);
        image->CertificateEntries();
        for (const PeSection& s : image->Sections()) image->DataAtRva(s.virtualAddress, 16);
    }
    file->SubjectDigest(DigestAlgorithm::Sha1);
    EmbeddedSignature::Verify(*file, 0, 1700000000);
    EmbeddedSignature::Verify(*file, 1, 1700000000);
    return 0;
}
