#pragma once
// "TQ.DB.Settings": named values of every kind in one name space. Reads answer at once; writes are
// queued and become visible after the write thread has run. A getter given a default never fails;
// the one given an out reference says why it did.
#include <cstdint>

#include "cx/Status.h"
#include "cx/String.h"

namespace TQ {

class IDBSettings {
public:
    static constexpr const char* kServiceName = "TQ.DB.Settings";

    virtual ~IDBSettings() = default;
    virtual CX::Status SetBool(const char16_t* name, bool value) = 0;
    virtual bool GetBool(const char16_t* name, const bool& defaultValue) = 0;
    virtual CX::Status GetBool(const char16_t* name, bool& out) = 0;
    virtual CX::Status SetInt(const char16_t* name, std::int64_t value) = 0;
    virtual std::int64_t GetInt(const char16_t* name, const std::int64_t& defaultValue) = 0;
    virtual CX::Status GetInt(const char16_t* name, std::int64_t& out) = 0;
    virtual CX::Status SetDouble(const char16_t* name, double value) = 0;
    virtual double GetDouble(const char16_t* name, const double& defaultValue) = 0;
    virtual CX::Status GetDouble(const char16_t* name, double& out) = 0;
    virtual CX::Status SetWString(const char16_t* name, const char16_t* value) = 0;
    virtual CX::WString GetWString(const char16_t* name, const char16_t* defaultValue) = 0;
    virtual CX::Status GetWString(const char16_t* name, CX::WString& out) = 0;
    virtual CX::Status SetString(const char16_t* name, const char* value) = 0;
    virtual CX::String GetString(const char16_t* name, const char* defaultValue) = 0;
    virtual CX::Status GetString(const char16_t* name, CX::String& out) = 0;
};

}  // namespace TQ
