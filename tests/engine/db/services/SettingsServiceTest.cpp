#include <gtest/gtest.h>

#include "engine/db/services/IDBSettings.h"
#include "tests/engine/db/services/ServiceTestSupport.h"

namespace {

using ServiceTest::ServicesTest;

TEST_F(ServicesTest, SettingsReadBackAcrossKindsWithSQLitesConversions)
{
    TQ::IDBSettings* settings = Service<TQ::IDBSettings>();
    ASSERT_NE(settings, nullptr);

    std::int64_t number = 5;
    CX::Status status = settings->GetInt(u"missing", number);
    EXPECT_EQ(status.code, CX::StatusCode::NotFound);
    EXPECT_STREQ(status.message, "");
    EXPECT_EQ(number, 5);
    EXPECT_EQ(settings->GetInt(u"missing", std::int64_t{-9}), -9);
    EXPECT_EQ(settings->GetWString(u"missing", u"fallback"), CX::WString(u"fallback"));
    EXPECT_EQ(settings->GetString(u"missing", "dflt"), CX::String("dflt"));
    EXPECT_TRUE(settings->GetBool(u"missing", true));

    ASSERT_TRUE(settings->SetInt(u"answer", 42).IsOk());
    ASSERT_TRUE(settings->SetBool(u"flag", true).IsOk());
    ASSERT_TRUE(settings->SetDouble(u"ratio", 2.5).IsOk());
    ASSERT_TRUE(settings->SetWString(u"word", u"hello").IsOk());
    ASSERT_TRUE(settings->SetString(u"utf8", "gr\xC3\xBC\xC3\x9F").IsOk());
    ASSERT_TRUE(settings->SetInt(u"Answer", 7).IsOk());

    EXPECT_EQ(settings->GetWString(u"answer", u""), CX::WString(u"42"));
    EXPECT_EQ(settings->GetInt(u"flag", std::int64_t{0}), 1);
    EXPECT_DOUBLE_EQ(settings->GetDouble(u"ratio", 0.0), 2.5);
    EXPECT_EQ(settings->GetInt(u"word", std::int64_t{9}), 0);
    bool flag = true;
    EXPECT_TRUE(settings->GetBool(u"word", flag).IsOk());
    EXPECT_FALSE(flag);
    EXPECT_EQ(settings->GetWString(u"utf8", u""), CX::WString(u"gr\u00FC\u00DF"));
    CX::String narrow;
    EXPECT_TRUE(settings->GetString(u"utf8", narrow).IsOk());
    EXPECT_EQ(narrow, CX::String("gr\xC3\xBC\xC3\x9F"));
    EXPECT_EQ(settings->GetInt(u"Answer", std::int64_t{0}), 7);

    // Setting an existing name replaces its one row.
    ASSERT_TRUE(settings->SetWString(u"answer", u"forty-two").IsOk());
    EXPECT_EQ(settings->GetWString(u"answer", u""), CX::WString(u"forty-two"));
    EXPECT_EQ(DBTest::Scalar(Main(), "SELECT count(*) FROM [settings] WHERE [name]='answer';"), 1);
}

TEST_F(ServicesTest, ASettingIsInvisibleUntilTheWriteThreadHasRunIt)
{
    DBTest::ConfigureQueue(*module, 2, 60000);
    TQ::IDBSettings* settings = Service<TQ::IDBSettings>();
    ASSERT_TRUE(settings->SetInt(u"level", 3).IsOk());
    std::int64_t level = 0;
    EXPECT_EQ(settings->GetInt(u"level", level).code, CX::StatusCode::NotFound);
    // The second command fills the queue, which then runs both in order.
    ASSERT_TRUE(settings->SetInt(u"level", 4).IsOk());
    EXPECT_TRUE(settings->GetInt(u"level", level).IsOk());
    EXPECT_EQ(level, 4);
}

TEST_F(ServicesTest, SettingsWithoutTheirContextSayWhichOne)
{
    TQ::IDBSettings* settings = Service<TQ::IDBSettings>();
    std::int64_t number = 0;
    double real = 0;
    CX::WString text;
    std::thread([&] {
        // A thread whose contexts were built while [settings] was gone has none of the settings statements.
        Exec("ALTER TABLE [settings] RENAME TO [settings_away];");
        struct Case {
            CX::Status status;
            const char* message;
        };
        for (const Case& c : {Case{settings->GetInt(u"x", number), "Context <int> not found for settings"},
                              Case{settings->GetDouble(u"x", real), "Context <double> not found for settings"},
                              Case{settings->GetWString(u"x", text), "Context <wstring> not found for settings"}}) {
            EXPECT_EQ(c.status.code, CX::StatusCode::NotFound);
            EXPECT_STREQ(c.status.message, c.message);
        }
        Exec("ALTER TABLE [settings_away] RENAME TO [settings];");
    }).join();
}

}  // namespace
