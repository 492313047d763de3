#pragma once
#include "engine/db/services/DBService.h"
#include "engine/db/services/IDBInventory.h"

namespace TQ {

class IEngine;

// Version bounds compare through verorder(): the stored blobs are little-endian, so comparing them
// byte by byte would put 1.5.0.0 above 2.0.0.0.
#define TQ_SELECT_OBJECTS_SQL                                                                              \
    "SELECT DISTINCT    [objects].[id],    [objects].[file_type],    [objects].[file_description],"        \
    "    [objects].[product_name],    [objects].[publisher],    [objects].[file_version],"                 \
    "    [objects].[product_version],    [objects].[file_size],    [objects].[fingerprint],"               \
    "    [objects].[signing_level],    [volumes].[volume_guid],    [persistent_cache].[path],"             \
    "    [objects_thumbprints].[thumbprint],    [objects_thumbprints_xref].[sig_level] FROM"               \
    "    [objects] INNER JOIN [persistent_cache] ON"                                                       \
    "    [objects].[id] = [persistent_cache].[object_id] INNER JOIN [volumes] ON"                          \
    "    [volumes].[id] = [persistent_cache].[volume_id] LEFT OUTER JOIN [objects_thumbprints_xref] ON"    \
    "    [objects].[id] = [objects_thumbprints_xref].[object_id] LEFT OUTER JOIN [objects_thumbprints] ON" \
    "    [objects_thumbprints].[id] = [objects_thumbprints_xref].[thumbprint_id] WHERE"                    \
    "    (?1 IS NULL OR ?1 <= [objects].[file_size])    AND"                                               \
    "    (?2 IS NULL OR ?2 >= [objects].[file_size])    AND"                                               \
    "    (?3 IS NULL OR ?3 = [persistent_cache].[path] COLLATE NOCASE)    AND"                             \
    "    (?4 IS NULL OR 1 = wildmat([persistent_cache].[path], ?4, 0))    AND"                             \
    "    (?5 IS NULL OR ?5 = [objects].[fingerprint])    AND"                                              \
    "    (?6 IS NULL OR ?6 = [objects].[file_description])    AND"                                         \
    "    (?7 IS NULL OR ?7 = [objects].[product_name])    AND"                                             \
    "    (?8 IS NULL OR ?8 = [objects].[publisher])    AND"                                                \
    "    (?9 IS NULL OR verorder(?9) <= verorder([objects].[file_version]))    AND"                        \
    "    (?10 IS NULL OR verorder(?10) >= verorder([objects].[file_version]))    AND"                      \
    "    (?11 IS NULL OR verorder(?11) <= verorder([objects].[product_version]))    AND"                   \
    "    (?12 IS NULL OR verorder(?12) >= verorder([objects].[product_version]))    AND"                   \
    "    (?13 IS NULL OR ?13 = [objects_thumbprints].[thumbprint])    AND    (    "                        \
    "    (?14 = [objects].[file_type])        OR        (?15 = [objects].[file_type])        OR    "       \
    "    (?16 = [objects].[file_type])        OR        (?17 = [objects].[file_type])        OR    "       \
    "    (?14 IS NULL AND ?15 IS NULL AND ?16 IS NULL AND ?17 IS NULL)    )    AND    (    "               \
    "    (?18 = [objects].[signing_level])        OR        (?19 = [objects].[signing_level])    "         \
    "    OR        (?20 = [objects].[signing_level])        OR    "                                        \
    "    (?21 = [objects].[signing_level])        OR        (?22 = [objects].[signing_level])    "         \
    "    OR        (?23 = [objects].[signing_level])        OR    "                                        \
    "    (?24 = [objects].[signing_level])        OR        (?25 = [objects].[signing_level])    "         \
    "    OR        (?26 = [objects].[signing_level])        OR    "                                        \
    "    (?27 = [objects].[signing_level])        OR    "                                                  \
    "    (?18 IS NULL AND ?19 IS NULL AND ?20 IS NULL AND ?21 IS NULL AND ?22 IS NULL AND     "            \
    "    ?23 IS NULL AND ?24 IS NULL AND ?25 IS NULL AND ?26 IS NULL AND ?27 IS NULL)    ) ORDER BY"       \
    "    [objects].[id] ASC, [persistent_cache].[path] ASC, [objects_thumbprints_xref].[sig_level] ASC"

class DBInventory final : public DBService, public IDBInventory, public IDBEngineConsumer {
public:
    TQ_DB_STATEMENT(SelectObjectsStatement, TQ_SELECT_OBJECTS_SQL);

    const char* Name() const override { return kServiceName; }
    void* GetInterface() override { return static_cast<IDBInventory*>(this); }
    void Release() override { delete this; }
    void SetEngine(IEngine* hostEngine) override { engine = hostEngine; }
    CX::Status Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor) override
    {
        return InitWithoutTables(database, commandProcessor);
    }
    IDBContext* CreateContext(std::uint32_t index) override
    {
        return index == 0 ? DBContext<SelectObjectsStatement>::Create(db) : nullptr;
    }

    CX::Status GetObjects(InventoryCallback callback, void* context, const InventoryFilter* filter) override;

private:
    IEngine* engine = nullptr;
};

#undef TQ_SELECT_OBJECTS_SQL

}  // namespace TQ
