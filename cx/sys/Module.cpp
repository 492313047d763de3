#include "cx/sys/Module.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "cx/str/UtfConvert.h"
#include "cx/util/HeapFreer.h"
#include "platform/Errors.h"
#include "platform/Heap.h"
#include "platform/Module.h"

namespace CX::Sys {
namespace {

constexpr Platform::DWORD kFirstRoom = 256;
constexpr Platform::DWORD kLastRoom = 32768;

}  // namespace

Status GetModulePath(WString& path)
{
    std::unique_ptr<void, Util::HeapFreer> block;
    for (Platform::DWORD room = kFirstRoom; room <= kLastRoom; room *= 2) {
        std::size_t bytes = std::size_t{room} * sizeof(char16_t);
        void* grown = block ? Platform::HeapReAlloc(Platform::GetProcessHeap(), 0, block.get(), bytes)
                            : Platform::HeapAlloc(Platform::GetProcessHeap(), 0, bytes);
        if (!grown) return Status::FromFormat(StatusCode::OutOfMemory, "Failed to allocate {1} bytes", bytes);
        block.release();
        block.reset(grown);

        auto* buffer = static_cast<char16_t*>(block.get());
        Platform::DWORD length = Platform::GetModuleFileNameW(nullptr, buffer, room);
        if (length == 0) {
            return Status::FromFormat(StatusCode::SystemCallFailed, "GetModuleFileNameW failed with error code {1}",
                                      Platform::GetLastError());
        }
        if (length < room) {
            try {
                path.assign(buffer, length);
            } catch (const std::bad_alloc&) {
                return Status::FromFormat(StatusCode::OutOfMemory, "Failed to allocate {1} bytes",
                                          std::size_t{length} * sizeof(char16_t));
            }
            return Status::Ok();
        }
    }
    return Status::FromText(StatusCode::SystemCallFailed, "Path too big");
}

Status GetModulePath(String& path)
{
    WString wide;
    Status status = GetModulePath(wide);
    if (status.IsError()) return status;
    return Str::WideToUtf8(std::u16string_view(wide.data(), wide.size()), path);
}

void GetParentDirectory(std::string_view path, String& directory)
{
    directory.clear();
    std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos) directory.assign(path.data(), separator);
}

Status GetModuleDirectory(String& directory)
{
    directory.clear();
    String path;
    Status status = GetModulePath(path);
    if (status.IsError()) return status;
    GetParentDirectory(path, directory);
    return Status::Ok();
}

}  // namespace CX::Sys
