#include <gtest/gtest.h>

#include "engine/db/services/IDBEvents.h"
#include "engine/db/services/IDBLogger.h"
#include "tests/engine/db/services/ServiceTestSupport.h"

namespace {

using ServiceTest::ServicesTest;

TEST_F(ServicesTest, LoggerOutputsKeepDuplicatesAndLevelsLiveInSettings)
{
    TQ::IDBLogger* logger = Service<TQ::IDBLogger>();
    ASSERT_NE(logger, nullptr);
    TQ::WStringList outputs;
    EXPECT_EQ(logger->GetOutputs(outputs).code, CX::StatusCode::NotFound);

    ASSERT_TRUE(
        logger->AddOutputs({CX::WString(u"file:a.log"), CX::WString(u"debugger"), CX::WString(u"file:a.log")}).IsOk());
    ASSERT_TRUE(logger->GetOutputs(outputs).IsOk());
    EXPECT_EQ(outputs,
              (TQ::WStringList{CX::WString(u"file:a.log"), CX::WString(u"debugger"), CX::WString(u"file:a.log")}));
    ASSERT_TRUE(logger->DeleteOutputs().IsOk());
    TQ::WStringList after;
    EXPECT_EQ(logger->GetOutputs(after).code, CX::StatusCode::NotFound);
    EXPECT_TRUE(after.empty());

    EXPECT_EQ(logger->GetLevel(std::int32_t{3}), 3);
    ASSERT_TRUE(logger->SetLevel(-1).IsOk());
    EXPECT_EQ(DBTest::Scalar(Main(), "SELECT [value] FROM [settings] WHERE [name]='logger_level';"), -1);
    EXPECT_EQ(logger->GetLevel(std::int32_t{3}), -1);
    ASSERT_TRUE(logger->SetMaxLogSize(std::int64_t{1} << 40).IsOk());
    EXPECT_EQ(logger->GetMaxLogSize(std::int64_t{0}), std::int64_t{1} << 40);
}

TEST_F(ServicesTest, EventsReplaceWholeRowsAndListingsKeepUnlistedEntries)
{
    TQ::IDBEvents* events = Service<TQ::IDBEvents>();
    ASSERT_NE(events, nullptr);
    auto detail = [](std::int32_t value) { return static_cast<_TQ_EventDetails>(value); };
    ASSERT_TRUE(events->SetEvent(u"start", true, detail(2), false, detail(-5)).IsOk());
    ASSERT_TRUE(events->SetEvent(u"start", false, detail(1), true, detail(3)).IsOk());

    bool notify = true, log = false;
    _TQ_EventDetails notifyDetail{}, logDetail{};
    ASSERT_TRUE(events->GetEvent(u"start", notify, notifyDetail, log, logDetail).IsOk());
    EXPECT_FALSE(notify);
    EXPECT_EQ(notifyDetail, 1);
    EXPECT_TRUE(log);
    EXPECT_EQ(logDetail, 3);
    CX::Status status = events->GetEvent(u"stop", notify, notifyDetail, log, logDetail);
    EXPECT_EQ(status.code, CX::StatusCode::NotFound);
    EXPECT_STREQ(status.message, "");

    TQ::EventMap more;
    more[CX::WString(u"stop")] = {true, detail(-5), true, detail(0)};
    ASSERT_TRUE(events->SetEvents(more).IsOk());
    TQ::EventMap all;
    all[CX::WString(u"kept")] = {true, detail(9), true, detail(9)};
    ASSERT_TRUE(events->GetAllEvents(all).IsOk());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[CX::WString(u"stop")].notifyDetail, -5);
    EXPECT_EQ(all[CX::WString(u"kept")].logDetail, 9);

    ASSERT_TRUE(events->DeleteAllEvents().IsOk());
    TQ::EventMap none;
    EXPECT_EQ(events->GetAllEvents(none).code, CX::StatusCode::NotFound);

    EXPECT_EQ(events->GetLogFile(u"default.log"), CX::WString(u"default.log"));
    ASSERT_TRUE(events->SetLogFile(u"C:\\logs\\events.log").IsOk());
    EXPECT_EQ(events->GetLogFile(u""), CX::WString(u"C:\\logs\\events.log"));
    ASSERT_TRUE(events->SetMaxLogSize(4096).IsOk());
    EXPECT_EQ(events->GetMaxLogSize(std::int64_t{0}), 4096);
}

TEST(SettingsBackedServicesTest, WithoutASettingsServiceTheyReportItAndFallBack)
{
    DBTest::TempDir dir;
    TestHost::Engine engine;
    std::vector<TQ::IDBService*> services = TQ::CreateDatabaseServices();
    services.front()->Release();
    services.erase(services.begin());
    TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), services});
    ASSERT_TRUE(module.Init(&engine).IsOk());
    auto* logger = static_cast<TQ::IDBLogger*>(module.GetService(TQ::IDBLogger::kServiceName));
    CX::Status status = logger->SetLevel(2);
    EXPECT_EQ(status.code, CX::StatusCode::NotFound);
    EXPECT_STREQ(status.message, "Failed to get IDBSettings");
    EXPECT_EQ(logger->GetLevel(std::int32_t{4}), 4);
    auto* events = static_cast<TQ::IDBEvents*>(module.GetService(TQ::IDBEvents::kServiceName));
    EXPECT_EQ(events->GetLogFile(u"d"), CX::WString(u"d"));
    EXPECT_TRUE(module.Uninit(1).IsOk());
}

}  // namespace
