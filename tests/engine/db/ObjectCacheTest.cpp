#include <gtest/gtest.h>

#include "tests/engine/db/DBTestSupport.h"

namespace {

using DBTest::Rows;
using DBTest::Scalar;

constexpr char16_t kDevice[] = u"\\\\?\\Volume{11111111-2222-3333-4444-555555555555}\\";
constexpr char kGuid[] = "{11111111-2222-3333-4444-555555555555}";

TQ::Digest Digest(std::uint8_t fill)
{
    TQ::Digest digest;
    digest.fill(fill);
    return digest;
}

TQ::ObjectRecord* Object(std::uint8_t fingerprint)
{
    auto* object = new TQ::ObjectRecord();
    object->fileSize = 4096;
    object->fileVersion = {{1, 2, 3, 4}};
    object->productVersion = {{5, 6, 7, 8}};
    object->fileDescription = u"Tool";
    object->productName = u"Product";
    object->publisher = u"Publisher";
    object->fileType = -2;
    object->signature = 0x1FF;
    object->signingLevel = 12;
    object->fingerprint = Digest(fingerprint);
    object->signatures = {{Digest(0xA0), Digest(0xA1), Digest(0xA2)}, {Digest(0xB0), Digest(0xB1), Digest(0xB2)}};
    TQ::ObjectLocation here{true, kDevice, u"\\dir\\tool.exe", 9, 100, 1000};
    object->locations[u"here"] = here;
    TQ::ObjectLocation absent{false, kDevice, u"\\dir\\absent.exe", 9, 101, 1001};
    object->locations[u"absent"] = absent;
    TQ::ObjectLocation noGuid{true, u"\\\\?\\Volume\\", u"\\dir\\noguid.exe", 9, 102, 1002};
    object->locations[u"noguid"] = noGuid;
    TQ::ObjectLocation shortGuid{true, u"\\\\?\\Volume{1234}\\", u"\\dir\\short.exe", 9, 103, 1003};
    object->locations[u"short"] = shortGuid;
    return object;
}

class ObjectCacheTest : public DBTest::EngineModuleTest {
protected:
    void SetUp() override
    {
        DBTest::EngineModuleTest::SetUp();
        DBTest::FlushEveryEntry(*module);
    }
    void Queue(std::uint32_t type, TQ::WriteRecordData* record)
    {
        ASSERT_TRUE(module->QueueWriteRecord(type, record).IsOk());
    }
};

TEST_F(ObjectCacheTest, ObjectWithPropertiesThumbprintsAndLocations)
{
    DBTest::LogCapture capture(CX::Log::LevelError);
    Queue(TQ::WriteInsertObject, Object(0x01));
    Queue(TQ::WriteInsertObject, Object(0x01));

    EXPECT_EQ(Rows(Main(),
                   "SELECT [file_type], [file_description], [product_name], [publisher], hex([file_version]), "
                   "hex([product_version]), [file_size], [signing_level], [signature] FROM [objects]"),
              std::vector<std::string>{"-2|Tool|Product|Publisher|0300040002000100|0700080006000500|4096|12|511"});
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [objects_thumbprints]"), 6);
    EXPECT_EQ(Rows(Main(),
                   "SELECT [sig_level], hex(substr([thumbprint], 1, 1)) FROM [objects_thumbprints_xref] [x] "
                   "JOIN [objects_thumbprints] [t] ON [t].[id]=[x].[thumbprint_id] ORDER BY [sig_level]"),
              (std::vector<std::string>{"0|A0", "1|A1", "2|A2", "65536|B0", "65537|B1", "65538|B2"}));
    // One row per location that is present and names a volume GUID.
    EXPECT_EQ(Rows(Main(),
                   "SELECT [v].[volume_guid], [v].[ntfs_journal_id], [ntfs_file_id], [ntfs_file_usn], [path], "
                   "[flags] FROM [persistent_cache] [p] JOIN [volumes] [v] ON [v].[id]=[p].[volume_id]"),
              std::vector<std::string>{std::string(kGuid) + "|9|100|1000|\\dir\\tool.exe|1"});
    EXPECT_TRUE(capture.Lines().empty());

    // The flags-0 form replaces the location row.
    Queue(TQ::WriteInsertObjectUnflagged, Object(0x01));
    EXPECT_EQ(Rows(Main(), "SELECT [flags] FROM [persistent_cache]"), std::vector<std::string>{"0"});
}

TEST_F(ObjectCacheTest, BareObjectIsCompletedByAnUpdate)
{
    Queue(TQ::WriteInsertBareObject, Object(0x02));
    EXPECT_EQ(Rows(Main(),
                   "SELECT [file_type], [file_description], [product_name], [publisher], [file_version], "
                   "[product_version], [file_size], [signing_level], [signature] FROM [objects]"),
              std::vector<std::string>{"-2|NULL|NULL|NULL|NULL|NULL|4096|NULL|NULL"});
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [objects_thumbprints_xref]"), 0);
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [persistent_cache]"), 1);

    Queue(TQ::WriteUpdateObject, Object(0x02));
    EXPECT_EQ(
        Rows(Main(), "SELECT [file_description], hex([file_version]), [signing_level], [signature] FROM [objects]"),
        std::vector<std::string>{"Tool|0300040002000100|12|255"});
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [objects_thumbprints_xref]"), 6);
}

TEST_F(ObjectCacheTest, UsnUpdateAndVolumeRemoval)
{
    DBTest::LogCapture capture(CX::Log::LevelError);
    Queue(TQ::WriteInsertObject, Object(0x03));

    auto* usn = new TQ::UsnUpdateRecord();
    usn->devicePath = kDevice;
    usn->journalId = 9;
    usn->fileId = 100;
    usn->path = u"\\DIR\\TOOL.EXE";
    usn->usn = 2000;
    Queue(TQ::WriteUpdateUsn, usn);
    EXPECT_EQ(Scalar(Main(), "SELECT [ntfs_file_usn] FROM [persistent_cache]"), 2000);

    auto volume = [](std::uint32_t) {
        auto* record = new TQ::VolumeRecord();
        record->devicePath = kDevice;
        return record;
    };
    // The cache rows hold the volume: deleting it fails until they are gone.
    Queue(TQ::WriteDeleteVolume, volume(0));
    EXPECT_TRUE(capture.Contains("DBModule::WriteData error nResult:787 command:24"));
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [volumes]"), 1);
    Queue(TQ::WriteDeleteVolumeCache, volume(0));
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [persistent_cache]"), 0);
    Queue(TQ::WriteDeleteVolume, volume(0));
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [volumes]"), 0);

    // Records without a usable GUID write nothing and report nothing.
    auto* bad = new TQ::VolumeRecord();
    bad->devicePath = u"C:\\";
    std::size_t before = capture.Lines().size();
    Queue(TQ::WriteDeleteVolume, bad);
    Queue(TQ::WriteDiscardObject, Object(0x04));
    EXPECT_EQ(capture.Lines().size(), before);
    EXPECT_EQ(Scalar(Main(), "SELECT count(*) FROM [objects]"), 1);
}

TEST_F(ObjectCacheTest, CacheDefaultNotificationQueuesOnlyRelevantEvents)
{
    DBTest::LogCapture capture(CX::Log::LevelDebug);
    struct Case {
        std::int64_t provider, operation, actions;
        bool withPath;
        bool volatileCache;
        bool queued;
    } cases[] = {
        {1, 16, 4, true, true, true},   {1, 16, 1 | 2, true, true, true}, {1, 16, 2, true, true, false},
        {2, 16, 4, true, true, false},  {1, 17, 4, true, true, false},    {1, 16, 8, false, true, false},
        {1, 16, 8, true, false, false},
    };
    for (const Case& c : cases) {
        TQ::ConfigurationRoot root;
        root.pdbSet = true;
        root.pdb.method = TQ::PDB::Method::Replace;
        root.pdb.writeQueue.size = 1;
        root.pdb.writeQueue.interval = 3600000;
        root.pdb.cacheVolatile = c.volatileCache;
        ASSERT_TRUE(module->Configure(root).IsOk());

        TQ::EngineNotification notification;
        notification.name = "cache_default";
        notification.provider = c.provider;
        notification.operation = c.operation;
        notification.actions = c.actions;
        notification.fields[11] = c.withPath ? u"\\dir\\file.exe" : nullptr;
        notification.fields[13] = u"volume";
        std::size_t before = capture.Lines().size();
        engine.Notify(notification);
        auto lines = capture.Lines();
        bool wrote = false;
        for (std::size_t i = before; i < lines.size(); ++i)
            wrote |= lines[i].find("DBModule::WriteData start writing data count 1") != std::string::npos;
        EXPECT_EQ(wrote, c.queued) << c.provider << " " << c.operation << " " << c.actions;
    }
    EXPECT_TRUE(capture.Contains("OnCacheDefaultNotification name:cache_default provider:1 oper:16 actions:4"));
}

}  // namespace
