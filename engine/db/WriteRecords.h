#pragma once
// Records queued for the write thread. The queue owns a record once it is
// queued; the writer frees it after executing it, whatever the outcome.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "cx/String.h"

namespace TQ {

enum WriteType : std::uint32_t {
    WriteInsertObject = 0,           // ObjectRecord, locations with [flags] 1
    WriteInsertObjectUnflagged = 1,  // ObjectRecord, locations with [flags] 0
    WriteInsertBareObject = 2,       // ObjectRecord without properties or thumbprints
    WriteUpdateObject = 3,           // ObjectRecord: properties and thumbprints by fingerprint
    WriteUpdateUsn = 4,              // UsnUpdateRecord
    WriteRuleFingerprint = 5,        // RuleRecord
    WriteRuleThumbprint = 6,         // RuleRecord
    WriteRulePathPattern = 7,        // RuleRecord
    WriteRulePath = 8,               // RuleRecord
    WriteRuleCmdline = 9,            // RuleRecord
    WriteRuleFlag = 10,              // RuleRecord
    WriteRuleProps = 11,             // RuleRecord
    WriteRulePid = 12,               // RuleRecord
    WriteDeletePid = 13,             // ProcessIdRecord
    WriteDeleteAllPids = 14,         // no record
    WriteInventoryStats = 15,        // InventoryStatsRecord
    WriteDeleteRules = 16,           // RuleDeleteRecord
    WriteInventoryRule = 17,         // no record
    WriteShortname = 18,             // TextPairRecord: long name, short name
    WriteDeleteShortname = 19,       // TextPairRecord: long name
    WriteDiscardObject = 22,         // ObjectRecord, freed only
    WriteCacheDefault = 23,          // TextPairRecord, freed only
    WriteDeleteVolume = 24,          // VolumeRecord
    WriteDeleteVolumeCache = 25,     // VolumeRecord
};

using Digest = std::array<std::uint8_t, 32>;

struct WriteRecordData {
    virtual ~WriteRecordData() = default;
};

struct WriteRecord {
    std::uint32_t type = 0;
    WriteRecordData* record = nullptr;
};

// Four 16-bit parts as a version resource gives them.
struct VersionParts {
    std::uint16_t parts[4] = {};
};

// The 8-byte blob of a version: p0<<48 | p1<<32 | p3<<16 | p2, little-endian.
std::array<std::uint8_t, 8> PackVersion(const VersionParts& version);
// The four parts of an 8-byte version blob.
VersionParts UnpackVersion(const std::uint8_t* blob8);

struct ObjectLocation {
    bool present = false;
    CX::WString devicePath;  // the volume GUID is taken from it
    CX::WString path;
    std::int64_t journalId = 0;
    std::int64_t fileId = 0;
    std::int64_t usn = 0;
};

struct ObjectRecord : WriteRecordData {
    std::uint64_t fileSize = 0;
    VersionParts fileVersion;
    VersionParts productVersion;
    CX::WString fileDescription;
    CX::WString productName;
    CX::WString publisher;
    std::int32_t fileType = 0;
    std::uint32_t signature = 0;
    std::int32_t signingLevel = 0;
    Digest fingerprint{};
    // Each signature's chain of certificate thumbprints, signer first.
    std::vector<std::vector<Digest>> signatures;
    std::map<CX::WString, ObjectLocation> locations;
};

struct UsnUpdateRecord : WriteRecordData {
    CX::WString devicePath;
    std::int64_t journalId = 0;
    std::int64_t fileId = 0;
    CX::WString path;
    std::int64_t usn = 0;
};

// The order of the exclusion-count columns of every criterion table.
enum ExclusionKind : unsigned {
    ExcludeCiPathPatterns,
    ExcludeCsPathPatterns,
    ExcludeCmdlines,
    ExcludeCiPaths,
    ExcludeCsPaths,
    ExcludeFingerprints,
    ExcludeFlags,
    ExcludeProps,
    ExcludeThumbprints,
    ExcludeThumbprintsRecursive,
    ExcludePids,
    ExclusionKindCount
};

// A rule with one criterion. Which criterion fields count depends on the write type.
struct RuleRecord : WriteRecordData {
    std::int64_t categoryId = 0;
    std::int64_t groupId = 0;
    std::int64_t ruleId = 0;
    CX::WString name;
    std::int32_t type = 0;
    std::uint32_t status = 0;
    CX::WString user;
    bool inheritable = false;
    std::vector<std::uint8_t> data;

    std::int64_t fileSize = 0;   // fingerprint criterion
    Digest fingerprint{};        // fingerprint criterion
    Digest thumbprint{};         // thumbprint criterion
    bool recursive = false;      // thumbprint criterion: [thumbprints_recursive]
    CX::WString text;            // path, path pattern or command line
    bool caseSensitive = false;  // path and path pattern criteria
    std::int64_t volumeType = 0;
    std::int64_t flag = 0;
    std::int64_t pid = 0;
    std::vector<std::uint8_t> minFileVersion, maxFileVersion, minProductVersion, maxProductVersion;
    CX::WString publisher, productName, fileDescription;

    std::int64_t incexcType = 0;  // 0 include, 1 exclude
    std::int64_t exclusions[ExclusionKindCount] = {};
};

struct ProcessIdRecord : WriteRecordData {
    std::uint32_t pid = 0;
};

struct InventoryStatsRecord : WriteRecordData {
    std::int64_t startTime[6] = {};  // year, month, day, hour, minute, second
    double elapsed = 0;
    // volumes, total files, processed size, total size, unique thumbprints,
    // then seven counters for each of pe, pe_exe, pe_dll, pe_gen.
    std::int64_t counts[33] = {};
};

struct RuleDeleteRecord : WriteRecordData {
    std::int32_t type = 0;
    std::int64_t categoryId = 0;
};

struct TextPairRecord : WriteRecordData {
    CX::WString first;
    CX::WString second;
};

struct VolumeRecord : WriteRecordData {
    CX::WString devicePath;
};

}  // namespace TQ
