#include "tests/engine/db/TestHost.h"

#include <cstring>

namespace TestHost {
namespace {

char16_t HostToLower(const TQ_Environment*, char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    return c;
}

int HostCompareNoCase(const TQ_Environment* env, const char16_t* first, std::uint32_t firstLength,
                      const char16_t* second, std::uint32_t secondLength)
{
    std::uint32_t n = firstLength < secondLength ? firstLength : secondLength;
    for (std::uint32_t i = 0; i < n; ++i) {
        char16_t a = HostToLower(env, first[i]);
        char16_t b = HostToLower(env, second[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return firstLength == secondLength ? 0 : (firstLength < secondLength ? -1 : 1);
}

TQ_Environment MakeEnvironment()
{
    TQ_Environment env;
    env.entries[TQ_Environment::kCompareNoCase] = reinterpret_cast<TQ_EnvironmentEntry>(&HostCompareNoCase);
    env.entries[TQ_Environment::kToLower] = reinterpret_cast<TQ_EnvironmentEntry>(&HostToLower);
    return env;
}

}  // namespace

const TQ_Environment* Environment()
{
    static const TQ_Environment env = MakeEnvironment();
    return &env;
}

TQ::IEngineModule* Engine::GetModule(const char* name)
{
    auto found = modules_.find(name);
    return found == modules_.end() ? nullptr : found->second;
}

void* Engine::GetEngineInterface(const char* name)
{
    return std::strcmp(name, TQ::IEngineInterface::kName) == 0 ? static_cast<TQ::IEngineInterface*>(this) : nullptr;
}

CX::Status Engine::RegisterNotification(const char* name, TQ::NotificationHandler handler, void* context)
{
    registrations_.push_back({name, handler, context});
    return CX::Status::Ok();
}

void Engine::Notify(const TQ::EngineNotification& notification)
{
    for (const Registration& registration : registrations_)
        if (registration.name == notification.name) registration.handler(&notification, registration.context);
}

std::string KeyValueSerializer::Path(std::string_view key) const
{
    std::string path;
    for (const std::string& object : objects_) path += object + ".";
    return path.append(key);
}

CX::Status KeyValueSerializer::Find(std::string_view key, const std::string*& value) const
{
    auto found = values.find(Path(key));
    if (found == values.end()) return CX::Status::FromFormat(CX::StatusCode::NotFound, "Key not found {1}", Path(key));
    value = &found->second;
    return CX::Status::Ok();
}

CX::Status KeyValueSerializer::BeginObject(std::string_view key)
{
    objects_.emplace_back(key);
    return CX::Status::Ok();
}

CX::Status KeyValueSerializer::EndObject()
{
    if (objects_.empty()) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "No object open");
    objects_.pop_back();
    return CX::Status::Ok();
}

CX::Status KeyValueSerializer::ReadUInt32(std::string_view key, std::uint32_t& value)
{
    const std::string* text = nullptr;
    CX::Status status = Find(key, text);
    if (status.IsOk()) value = static_cast<std::uint32_t>(std::stoul(*text));
    return status;
}

CX::Status KeyValueSerializer::WriteUInt32(std::string_view key, std::uint32_t value)
{
    values[Path(key)] = std::to_string(value);
    return CX::Status::Ok();
}

CX::Status KeyValueSerializer::ReadBool(std::string_view key, bool& value)
{
    const std::string* text = nullptr;
    CX::Status status = Find(key, text);
    if (status.IsOk()) value = *text == "true";
    return status;
}

CX::Status KeyValueSerializer::WriteBool(std::string_view key, bool value)
{
    values[Path(key)] = value ? "true" : "false";
    return CX::Status::Ok();
}

CX::Status KeyValueSerializer::ReadText(std::string_view key, CX::String& value)
{
    const std::string* text = nullptr;
    CX::Status status = Find(key, text);
    if (status.IsOk()) value.assign(text->data(), text->size());
    return status;
}

CX::Status KeyValueSerializer::WriteText(std::string_view key, std::string_view value)
{
    values[Path(key)] = std::string(value);
    return CX::Status::Ok();
}

}  // namespace TestHost
