#pragma once
// Crossing from the contract's types to the system's. Both use UTF-16 code units and the same
// structure layouts; what differs is only the spelling of the types (char16_t and wchar_t,
// unsigned int and unsigned long for a DWORD), so pointers cross unchanged once that is checked.
#include <cstddef>
#include <type_traits>

#include "platform/Files.h"
#include "platform/Types.h"
#include "platform/windows/SystemHeaders.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings cross as they are");
static_assert(sizeof(Platform::DWORD) == sizeof(::DWORD) && sizeof(Platform::LONG) == sizeof(::LONG));
static_assert(std::is_same_v<Platform::BOOL, ::BOOL> && std::is_same_v<Platform::HANDLE, ::HANDLE>);

// A contract structure that stands for a system one: same size, and each named member at the same
// offset with the same size.
#define PLATFORM_SAME_SIZE(ContractType, SystemType) \
    static_assert(sizeof(Platform::ContractType) == sizeof(SystemType), #ContractType " has the system's size")
#define PLATFORM_SAME_MEMBER(ContractType, SystemType, member)                                \
    static_assert(offsetof(Platform::ContractType, member) == offsetof(SystemType, member) && \
                      sizeof(Platform::ContractType::member) == sizeof(SystemType::member),   \
                  #ContractType "::" #member " lies where the system's does")

namespace Platform::Detail {

// Rights that would change a file, its metadata or its security: this layer grants none.
constexpr ::DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                 FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER;

inline const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

inline ::SECURITY_ATTRIBUTES* System(SECURITY_ATTRIBUTES* attributes)
{
    return reinterpret_cast<::SECURITY_ATTRIBUTES*>(attributes);
}

inline ::LARGE_INTEGER* System(LARGE_INTEGER* value) { return reinterpret_cast<::LARGE_INTEGER*>(value); }

}  // namespace Platform::Detail
