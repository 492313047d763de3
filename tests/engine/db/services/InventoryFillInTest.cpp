// Objects cached without properties, filled in from real signed files through the real path and
// certificate modules, and the update that a second listing reads back without the files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/db/services/DatabaseServices.h"
#include "engine/db/services/IDBInventory.h"
#include "engine/modules/CertificateModule.h"
#include "engine/modules/PathModule.h"
#include "engine/support/PathText.h"
#include "platform/Volumes.h"
#include "tests/engine/db/DBTestSupport.h"
#include "tests/engine/db/services/InventoryTestSupport.h"
#include "tests/fixtures/Fixtures.h"

namespace {

using ServiceTest::Listing;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The volume GUID text of the file system holding path, and path relative to its mount point.
void VolumeOf(const std::string& path, CX::WString& guid, std::u16string& relative)
{
    const std::u16string wide = Wide(path);
    char16_t mountPoint[4096];
    ASSERT_TRUE(Platform::GetVolumePathNameW(wide.c_str(), mountPoint, 4096));
    char16_t volumeName[50];
    ASSERT_TRUE(Platform::GetVolumeNameForVolumeMountPointW(mountPoint, volumeName, 50));
    ASSERT_TRUE(PathText::ExtractGuid(volumeName, guid).IsOk());
    const std::u16string_view mount(mountPoint);
    ASSERT_EQ(wide.compare(0, mount.size(), mount), 0);
    relative = wide.substr(mount.size());
}

TEST(InventoryFillInTest, ObjectsWithoutPropertiesAreFilledInFromTheFileAndUpdatedOnce)
{
    const Fixtures::TestPki& pki = Fixtures::SharedTestPki();
    Fixtures::TempDir dir;
    Fixtures::UseAnchors({&pki.root}, dir);
    const Fixtures::SampleTree tree = Fixtures::BuildSampleTree(
        dir.Path() + "/samples", pki,
        {.embeddedOnly = 1, .catalogOnly = 1, .both = 0, .flatCatalogOnly = 0, .unsignedFiles = 0});
    ASSERT_EQ(tree.files.size(), 2u);
    // One more, embedded-signed by the same signer and carrying a version resource.
    Fixtures::PeOptions options;
    options.seed = 77;
    options.version = Fixtures::VersionResource{};
    const std::string versioned = dir.Write(
        "samples/versioned.exe", Fixtures::SignPe(Fixtures::BuildPe(options), Fixtures::Signer::FromPki(pki)));
    const std::vector<std::string> files = {tree.files[0].path, tree.files[1].path, versioned};
    const std::vector<std::vector<std::string>> blocks[] = {tree.files[0].blocks, tree.files[1].blocks,
                                                            tree.files[0].blocks};

    TestHost::Engine engine;
    TQ::DBModule database(TQ::DBModule::Options{dir.Path(), TQ::CreateDatabaseServices()});
    TQ::PathModule paths;
    TQ::CertificateModule certificates(Wide(tree.catalogsDir).c_str());
    engine.AddModule(&database);
    engine.AddModule(&paths);
    engine.AddModule(&certificates);
    ASSERT_TRUE(database.Init(&engine).IsOk());
    ASSERT_TRUE(paths.Init(&engine).IsOk());
    ASSERT_TRUE(certificates.Init(&engine).IsOk());
    DBTest::ConfigureQueue(database, 10000, 20);

    sqlite3* db = database.MainDb().Handle();
    for (std::size_t i = 0; i < files.size(); ++i) {
        CX::WString guid;
        std::u16string relative;
        ASSERT_NO_FATAL_FAILURE(VolumeOf(files[i], guid, relative));
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO [volumes] ([volume_guid], [ntfs_journal_id]) VALUES (?, 0);",
                               -1, &insert, nullptr),
            SQLITE_OK);
        sqlite3_bind_text16(insert, 1, guid.data(), static_cast<int>(guid.size() * 2), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
        std::string sql = "INSERT INTO [objects] ([id], [file_type], [file_size], [fingerprint]) VALUES (" +
                          std::to_string(i + 1) + ", 0, " + std::to_string(std::filesystem::file_size(files[i])) +
                          ", x'" + std::string(62, '0') + "0" + std::to_string(i + 1) + "');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_prepare_v2(db,
                               "INSERT INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [path]) "
                               "SELECT ?, [id], ?, ? FROM [volumes] WHERE [volume_guid]=?;",
                               -1, &insert, nullptr),
            SQLITE_OK);
        sqlite3_bind_int64(insert, 1, static_cast<std::int64_t>(i + 1));
        sqlite3_bind_int64(insert, 2, static_cast<std::int64_t>(i + 1));
        sqlite3_bind_text16(insert, 3, relative.data(), static_cast<int>(relative.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(insert, 4, guid.data(), static_cast<int>(guid.size() * 2), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
    }

    auto check = [&](const Listing& listing) {
        ASSERT_EQ(listing.objects.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i]);
            const ServiceTest::ListedObject& object = listing.objects[i];
            EXPECT_EQ(object.paths, (std::vector<std::u16string>{Wide(files[i])}));
            std::vector<std::vector<std::u16string>> expected;
            for (const auto& block : blocks[i]) {
                expected.emplace_back();
                for (const std::string& thumbprint : block) expected.back().push_back(Wide(thumbprint));
            }
            EXPECT_EQ(object.signers, expected);
            EXPECT_EQ(object.signingLevel, 1u);
        }
        const ServiceTest::ListedObject& withVersion = listing.objects[2];
        EXPECT_EQ(withVersion.fileDescription, u"Test image");
        EXPECT_EQ(withVersion.productName, u"Kestrel");
        EXPECT_EQ(withVersion.publisher, u"Kestrel Fixtures");
        // Words as the version reader gives them: the least significant pair low word first.
        EXPECT_EQ(withVersion.fileVersion, (std::vector<std::uint16_t>{1, 2, 4, 3}));
        EXPECT_EQ(withVersion.productVersion, (std::vector<std::uint16_t>{1, 2, 0, 0}));
    };

    TQ::IDBInventory* inventory = static_cast<TQ::IDBInventory*>(database.GetService(TQ::IDBInventory::kServiceName));
    Listing first;
    ASSERT_TRUE(inventory->GetObjects(&Listing::Collect, &first, nullptr).IsOk());
    check(first);

    // One update per object reaches the cache on the write thread's next pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (DBTest::Scalar(db, "SELECT count(*) FROM [objects] WHERE [file_description] IS NOT NULL;") < 3 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(DBTest::Rows(db, "SELECT [file_description] FROM [objects] ORDER BY [id];"),
              (std::vector<std::string>{"", "", "Test image"}));

    for (const std::string& file : files) std::filesystem::remove(file);
    DBTest::LogCapture log(CX::Log::LevelError);
    Listing second;
    ASSERT_TRUE(inventory->GetObjects(&Listing::Collect, &second, nullptr).IsOk());
    check(second);
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();

    EXPECT_TRUE(certificates.Uninit(1).IsOk());
    EXPECT_TRUE(paths.Uninit(1).IsOk());
    EXPECT_TRUE(database.Uninit(1).IsOk());
}

}  // namespace
