// The SQL matching functions and the NOCASEX collation of the main database.
// None raises an SQL error: a bad call is logged and simply does not match.
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/db/DBLog.h"
#include "engine/db/DBModule.h"
#include "engine/db/PatternMatch.h"
#include "engine/db/SignatureList.h"

namespace TQ {
namespace {

constexpr int kFunctionFlags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
static_assert(kFunctionFlags == 0x804);

struct FunctionTexts {
    const char* name;
    int argumentCount;
    const char* errorArgs;
    const char* nullEnvironment;
    const char* nullString;
    const char* nullPattern;
    const char* matched;
    const char* notMatched;
};

constexpr FunctionTexts kWildmat{"wildmat",
                                 3,
                                 "Sqlite3Wildmat error args {1}",
                                 "Sqlite3Wildmat error NULL TQ_Environment",
                                 "Sqlite3Wildmat NULL string",
                                 "Sqlite3Wildmat NULL pattern",
                                 "Sqlite3Wildmat code:1 string:{1} pattern:{2}",
                                 "Sqlite3Wildmat code:0 string:{1} pattern:{2}"};
constexpr FunctionTexts kCmdlinemat{"cmdlinemat",
                                    2,
                                    "Sqlite3Cmdlinemat error args {1}",
                                    "Sqlite3Cmdlinemat error NULL TQ_Environment",
                                    "Sqlite3Cmdlinemat NULL string",
                                    "Sqlite3Cmdlinemat NULL pattern",
                                    "Sqlite3Cmdlinemat code:1 string:{1} pattern:{2}",
                                    "Sqlite3Cmdlinemat code:0 string:{1} pattern:{2}"};
constexpr FunctionTexts kPropsmat{"propsmat",
                                  2,
                                  "Sqlite3Propsmat error args {1}",
                                  "Sqlite3Propsmat error NULL TQ_Environment",
                                  "Sqlite3Propsmat NULL string",
                                  "Sqlite3Propsmat NULL pattern",
                                  "Sqlite3Propsmat code:1 string:{1} pattern:{2}",
                                  "Sqlite3Propsmat code:0 string:{1} pattern:{2}"};
constexpr FunctionTexts kThumbsmat{"thumbsmat",
                                   3,
                                   "Sqlite3Thumbsmat error args {1}",
                                   "Sqlite3Thumbsmat error NULL TQ_Environment",
                                   "Sqlite3Thumbsmat NULL vectorSignatures",
                                   "Sqlite3Thumbsmat NULL CT",
                                   nullptr,
                                   nullptr};

// The checks shared by all four functions; false means "answer 0".
bool CheckArguments(const FunctionTexts& texts, sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != texts.argumentCount) {
        DBLog::Write(CX::Log::LevelError, texts.errorArgs, argc);
        return false;
    }
    if (!sqlite3_user_data(context)) {
        DBLog::Write(CX::Log::LevelError, texts.nullEnvironment);
        return false;
    }
    bool firstNull = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    bool secondNull = sqlite3_value_type(argv[1]) == SQLITE_NULL;
    if (firstNull) DBLog::Write(CX::Log::LevelError, texts.nullString);
    if (secondNull) DBLog::Write(CX::Log::LevelError, texts.nullPattern);
    return !firstNull && !secondNull;
}

// SQLite does not promise even addresses for UTF-16 values; the matchers read
// whole code units, so an odd address gets an aligned copy.
class TextArgument {
public:
    explicit TextArgument(sqlite3_value* value)
    {
        const void* text = sqlite3_value_text16(value);
        if (!text) return;
        std::size_t units = static_cast<std::size_t>(sqlite3_value_bytes16(value)) / sizeof(char16_t);
        if (reinterpret_cast<std::uintptr_t>(text) % alignof(char16_t) == 0) {
            view_ = {static_cast<const char16_t*>(text), units};
        } else {
            copy_.resize(units);
            std::memcpy(copy_.data(), text, units * sizeof(char16_t));
            view_ = copy_;
        }
    }
    operator std::u16string_view() const { return view_; }

private:
    std::u16string_view view_;
    std::u16string copy_;
};

const TQ_Environment* Environment(sqlite3_context* context)
{
    return static_cast<const TQ_Environment*>(sqlite3_user_data(context));
}

void Answer(const FunctionTexts& texts, sqlite3_context* context, bool matched, std::u16string_view string,
            std::u16string_view pattern)
{
    DBLog::Write(CX::Log::LevelDebug, matched ? texts.matched : texts.notMatched, string, pattern);
    sqlite3_result_int(context, matched ? 1 : 0);
}

void Sqlite3Wildmat(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (!CheckArguments(kWildmat, context, argc, argv)) return sqlite3_result_int(context, 0);
    bool ignoreCase = sqlite3_value_int(argv[2]) <= 0;
    TextArgument stringArgument(argv[0]);
    TextArgument patternArgument(argv[1]);
    std::u16string_view string = stringArgument;
    std::u16string_view pattern = patternArgument;
    bool matched;
    if (pattern == u"*")
        matched = false;
    else if (pattern == u"**")
        matched = true;
    else
        matched =
            PathMatch(string.data(), string.size(), pattern.data(), pattern.size(), ignoreCase, Environment(context));
    Answer(kWildmat, context, matched, string, pattern);
}

void GlobFunction(const FunctionTexts& texts, sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (!CheckArguments(texts, context, argc, argv)) return sqlite3_result_int(context, 0);
    TextArgument stringArgument(argv[0]);
    TextArgument patternArgument(argv[1]);
    std::u16string_view string = stringArgument;
    std::u16string_view pattern = patternArgument;
    bool matched = pattern == u"*" || GlobMatch(string.data(), string.size(), pattern.data(), pattern.size(),
                                                Environment(context)) == GlobMatched;
    Answer(texts, context, matched, string, pattern);
}

void Sqlite3Cmdlinemat(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    GlobFunction(kCmdlinemat, context, argc, argv);
}

void Sqlite3Propsmat(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    GlobFunction(kPropsmat, context, argc, argv);
}

void Sqlite3Thumbsmat(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (!CheckArguments(kThumbsmat, context, argc, argv)) return sqlite3_result_int(context, 0);
    const void* list = sqlite3_value_blob(argv[0]);
    int listSize = sqlite3_value_bytes(argv[0]);
    const void* candidate = sqlite3_value_blob(argv[1]);
    int candidateSize = sqlite3_value_bytes(argv[1]);
    bool recursive = sqlite3_value_int(argv[2]) > 0;
    bool matched = list && candidate && candidateSize == static_cast<int>(kThumbprintSize) &&
                   SignatureListContains(static_cast<const std::uint8_t*>(list), static_cast<std::size_t>(listSize),
                                         static_cast<const std::uint8_t*>(candidate), recursive);
    sqlite3_result_int(context, matched ? 1 : 0);
}

// Version blobs hold their 64-bit value little-endian, so SQLite's byte-wise
// blob order would rank 1.5.0.0 above 2.0.0.0. The same value big-endian
// compares in version order. Anything that is not a version blob is returned
// as it is, so it compares as before.
void Sqlite3Verorder(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1) return sqlite3_result_null(context);
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || sqlite3_value_bytes(argv[0]) != 8)
        return sqlite3_result_value(context, argv[0]);
    const auto* stored = static_cast<const std::uint8_t*>(sqlite3_value_blob(argv[0]));
    std::uint8_t ordered[8];
    for (int i = 0; i < 8; ++i) ordered[i] = stored[7 - i];
    sqlite3_result_blob(context, ordered, sizeof ordered, SQLITE_TRANSIENT);
}

int NoCaseXCompare(void* environment, int firstBytes, const void* first, int secondBytes, const void* second)
{
    return Env::CompareNoCase(static_cast<const TQ_Environment*>(environment), static_cast<const char16_t*>(first),
                              static_cast<std::uint32_t>(firstBytes) / 2, static_cast<const char16_t*>(second),
                              static_cast<std::uint32_t>(secondBytes) / 2);
}

}  // namespace

CX::Status DBModule::RegisterCollation(const TQ_Environment* environment)
{
    // Keys straight from the record may start at odd addresses; the host reads
    // whole code units, so SQLite is asked for aligned keys.
    int rc = sqlite3_create_collation(mainDb_.Handle(), "NOCASEX", SQLITE_UTF16_ALIGNED,
                                      const_cast<TQ_Environment*>(environment), &NoCaseXCompare);
    if (rc != SQLITE_OK)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Failed to create collation NOCASEX{1}", rc);
    return CX::Status::Ok();
}

CX::Status DBModule::RegisterSqlFunctions(const TQ_Environment* environment)
{
    struct Registration {
        const FunctionTexts* texts;
        void (*function)(sqlite3_context*, int, sqlite3_value**);
    };
    const Registration registrations[] = {
        {&kWildmat, &Sqlite3Wildmat},
        {&kCmdlinemat, &Sqlite3Cmdlinemat},
        {&kPropsmat, &Sqlite3Propsmat},
        {&kThumbsmat, &Sqlite3Thumbsmat},
    };
    for (const Registration& registration : registrations) {
        int rc = sqlite3_create_function_v2(
            mainDb_.Handle(), registration.texts->name, registration.texts->argumentCount, kFunctionFlags,
            const_cast<TQ_Environment*>(environment), registration.function, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed,
                                          registration.texts == &kWildmat ? "Failed to create function wildmat {1}"
                                                                          : "Failed to create function cmdlinemat {1}",
                                          rc);
    }
    int rc = sqlite3_create_function_v2(mainDb_.Handle(), "verorder", 1, kFunctionFlags, nullptr, &Sqlite3Verorder,
                                        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Failed to create function verorder {1}", rc);
    return CX::Status::Ok();
}

}  // namespace TQ
