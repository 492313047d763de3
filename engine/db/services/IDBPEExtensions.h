#pragma once
// "TQ.DB.IDBPEExtensions": the file-name extensions (text after the dot) treated as executables,
// and those that occur among the cached paths.
#include <functional>
#include <set>

#include "cx/Status.h"
#include "cx/String.h"

namespace TQ {

using ExtensionSet = std::set<CX::WString, std::less<>, CX::STLAlloc<CX::WString>>;

class IDBPEExtensions {
public:
    static constexpr const char* kServiceName = "TQ.DB.IDBPEExtensions";

    virtual ~IDBPEExtensions() = default;
    // Stored lower-cased (A to Z only).
    virtual CX::Status AddExtension(const char16_t* extension) = 0;
    // Removes the text exactly as given.
    virtual CX::Status RemoveExtension(const char16_t* extension) = 0;
    virtual CX::Status RemoveAllExtensions() = 0;
    virtual CX::Status GetExtensions(ExtensionSet& extensions) = 0;
    virtual CX::Status GetPersistentCacheExtensions(ExtensionSet& extensions) = 0;
};

}  // namespace TQ
