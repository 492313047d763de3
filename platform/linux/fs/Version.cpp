#include "platform/Version.h"
#include "platform/Errors.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/Utf.h"
#include "platform/linux/fs/MappedFile.h"
#include "platform/linux/fs/PathForms.h"
#include "platform/linux/fs/VersionData.h"

namespace Platform {
namespace {

constexpr LANGID kEnglishUnitedStates = 0x0409;
constexpr UINT kUtf8CodePage = 65001;

// Maps the file and finds its version resource; false with the last error set.
bool LocateVersionResource(LPCWSTR fileName, Detail::MappedFile& file, Detail::ByteSpan& resource)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!file.Map(Detail::ToNativePath(fileName))) {
        Detail::SetLastErrorFromErrno();
        return false;
    }
    // A file that is no PE image has no resources, hence none of this type.
    auto found = Detail::FindVersionResource(file.Bytes());
    if (!found) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    if (Detail::VersionDataSize(*found) == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    resource = *found;
    return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeExW(DWORD /*flags*/, LPCWSTR fileName, DWORD* handle)
{
    if (handle) *handle = 0;
    Detail::MappedFile file;
    Detail::ByteSpan resource;
    if (!LocateVersionResource(fileName, file, resource)) return 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(Detail::VersionDataSize(resource));
}

BOOL GetFileVersionInfoExW(DWORD /*flags*/, LPCWSTR fileName, DWORD /*handle*/, DWORD len, void* data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Detail::MappedFile file;
    Detail::ByteSpan resource;
    if (!LocateVersionResource(fileName, file, resource)) return 0;
    if (!Detail::CopyVersionData(resource, data, len)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* len)
{
    if (!block || !subBlock || !buffer || !len) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto value = Detail::QueryVersionValue(block, Detail::ViewOf(subBlock));
    if (!value) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    *buffer = const_cast<void*>(value->data);
    *len = value->length;
    return 1;
}

LANGID GetUserDefaultUILanguage() { return kEnglishUnitedStates; }

// Narrow text on Linux is UTF-8.
UINT GetACP() { return kUtf8CodePage; }

}  // namespace Platform
