#pragma once
// "TQ.DB.RulesHelper": every rule of one type with its inclusion and exclusion criteria, as a tree
// by category, group and rule id; and rule counts. Categories 10000 and 9500 are not editable and
// stay out of the tree.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "cx/Status.h"
#include "cx/String.h"

namespace TQ {

class IDBRulesHelper {
public:
    static constexpr const char* kServiceName = "TQ.DB.RulesHelper";

    using Hash32 = std::array<std::uint8_t, 32>;

    struct PathCriterion {
        std::int32_t pattern = 0;        // 1: a wildcard pattern
        std::uint8_t caseSensitive = 0;  // 1: compared case-sensitively
        CX::WString path;
        std::uint32_t volumeType = 0;
    };
    struct CmdLineCriterion {
        CX::WString cmdLine;
        std::uint32_t volumeType = 0;
    };
    struct FingerprintCriterion {
        std::int64_t fileSize = 0;
        Hash32 fingerprint{};
    };
    // Versions as the 8 bytes stored, read as one number in the machine's byte order.
    struct PropsCriterion {
        std::uint64_t minFileVersion = 0;
        std::uint64_t maxFileVersion = 0;
        std::uint64_t minProductVersion = 0;
        std::uint64_t maxProductVersion = 0;
        CX::WString publisher;
        CX::WString productName;
        CX::WString fileDescription;
    };
    struct RuleCriteria {
        std::vector<FingerprintCriterion> fingerprints;
        std::vector<Hash32> thumbprints;
        std::vector<Hash32> recursiveThumbprints;
        std::vector<PathCriterion> paths;
        std::uint64_t flags = 0;
        std::vector<PropsCriterion> props;
        std::vector<CmdLineCriterion> cmdLines;
    };
    static constexpr std::size_t kInclusion = 0;
    static constexpr std::size_t kExclusion = 1;

    struct RuleRecord {
        std::uint32_t categoryId = 0;
        std::uint32_t groupId = 0;
        std::uint32_t ruleId = 0;
        CX::String name;
        std::uint32_t status = 0;
        std::uint32_t type = 0;
        bool inheritable = false;
        CX::String user;
        std::vector<std::uint8_t> data;
        RuleCriteria criteria[2];  // kInclusion, kExclusion
    };

    using RulesByRule = std::map<std::uint32_t, RuleRecord>;
    using RulesByGroup = std::map<std::uint32_t, RulesByRule>;
    using RulesByCategory = std::map<std::uint32_t, RulesByGroup>;

    virtual ~IDBRulesHelper() = default;
    // Adds to rules; never clears it.
    virtual CX::Status GetRules(std::int32_t ruleType, RulesByCategory& rules) = 0;
    virtual CX::Status GetAllRulesCount(std::int32_t ruleType, std::uint32_t& count) = 0;
    virtual CX::Status GetEditableRulesCount(std::int32_t ruleType, std::uint32_t& count) = 0;
};

}  // namespace TQ
