#pragma once
// A stand-in for the hosting engine: modules by name, the environment table,
// the "TQ.IEngine" interface with its notification registry, and a key/value
// serializer for configuration records.
#include <map>
#include <string>
#include <vector>

#include "cx/simplebuffers/ISerializer.h"
#include "engine/db/IEngine.h"
#include "engine/db/IEngineModule.h"

namespace TestHost {

// Folds ASCII and Latin-1 letters, so tests can tell the host's folding from ASCII's.
const TQ_Environment* Environment();

class Engine : public TQ::IEngine, public TQ::IEngineInterface {
public:
    struct Registration {
        std::string name;
        TQ::NotificationHandler handler;
        void* context;
    };

    TQ::IEngineModule* GetModule(const char* name) override;
    const TQ_Environment* GetEnvironment() override { return Environment(); }
    void* GetEngineInterface(const char* name) override;
    CX::Status RegisterNotification(const char* name, TQ::NotificationHandler handler, void* context) override;

    void AddModule(TQ::IEngineModule* module) { modules_[module->GetName()] = module; }
    // Calls every handler registered under the notification's name.
    void Notify(const TQ::EngineNotification& notification);
    const std::vector<Registration>& Registrations() const { return registrations_; }

private:
    std::map<std::string, TQ::IEngineModule*> modules_;
    std::vector<Registration> registrations_;
};

// Values live under dotted keys ("pdb.write_queue.size"); every value is text.
class KeyValueSerializer : public CX::SimpleBuffers::ISerializer {
public:
    std::map<std::string, std::string> values;

    CX::Status BeginObject(std::string_view key) override;
    CX::Status EndObject() override;
    CX::Status ReadUInt32(std::string_view key, std::uint32_t& value) override;
    CX::Status WriteUInt32(std::string_view key, std::uint32_t value) override;
    CX::Status ReadBool(std::string_view key, bool& value) override;
    CX::Status WriteBool(std::string_view key, bool value) override;
    CX::Status ReadText(std::string_view key, CX::String& value) override;
    CX::Status WriteText(std::string_view key, std::string_view value) override;

private:
    std::string Path(std::string_view key) const;
    CX::Status Find(std::string_view key, const std::string*& value) const;
    std::vector<std::string> objects_;
};

}  // namespace TestHost
