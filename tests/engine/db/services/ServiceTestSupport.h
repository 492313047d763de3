#pragma once
// A module in engine mode hosting the seven database services, writing every queued command at once.
#include <gtest/gtest.h>

#include <memory>

#include "engine/db/DBModule.h"
#include "engine/db/services/DatabaseServices.h"
#include "tests/engine/db/DBTestSupport.h"

namespace ServiceTest {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module =
            std::make_unique<TQ::DBModule>(TQ::DBModule::Options{dir.Path().string(), TQ::CreateDatabaseServices()});
        CX::Status status = module->Init(&engine);
        ASSERT_TRUE(status.IsOk()) << status.code << " " << status.message;
        DBTest::FlushEveryEntry(*module);
    }
    void TearDown() override
    {
        if (module) {
            EXPECT_TRUE(module->Uninit(1).IsOk());
        }
        module.reset();
    }

    template <class Interface>
    Interface* Service()
    {
        return static_cast<Interface*>(module->GetService(Interface::kServiceName));
    }
    sqlite3* Main() { return module->MainDb().Handle(); }
    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(Main(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    DBTest::TempDir dir;
    TestHost::Engine engine;
    std::unique_ptr<TQ::DBModule> module;
};

}  // namespace ServiceTest
