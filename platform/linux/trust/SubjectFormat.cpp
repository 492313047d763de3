#include "platform/linux/trust/SubjectFormat.h"

#include "platform/linux/trust/CabinetSubject.h"
#include "platform/linux/trust/CatalogFileSubject.h"
#include "platform/linux/trust/InstallerSubject.h"
#include "platform/linux/trust/PeSubject.h"
#include "platform/linux/trust/ScriptSubject.h"

namespace Platform::Detail {

std::unique_ptr<SubjectFormat> ReadSubjectFormat(ByteSpan bytes, const PeImage* image, std::string_view fileName)
{
    if (image) return std::make_unique<PeSubject>(bytes, *image);
    if (auto cabinet = CabinetSubject::Read(bytes)) return cabinet;
    if (auto installer = InstallerSubject::Read(bytes)) return installer;
    if (auto catalog = CatalogFileSubject::Read(bytes)) return catalog;
    if (const auto* syntax = ScriptSubject::SyntaxForName(fileName))
        return std::make_unique<ScriptSubject>(bytes, *syntax);
    return nullptr;
}

}  // namespace Platform::Detail
