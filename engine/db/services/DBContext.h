#pragma once
// One thread's copy of one read statement of a service.
#include <new>

#include "engine/db/services/DBBaseStatement.h"
#include "engine/db/services/IDBContext.h"

namespace TQ {

template <class Stmt>
class DBContext final : public IDBContext {
public:
    // The context with its statement prepared on db, or null.
    static IDBContext* Create(SQLiteDB* database)
    {
        auto* context = new (std::nothrow) DBContext();
        if (!context) return nullptr;
        if (context->statement.Prepare(database).IsError()) {
            context->Release();
            return nullptr;
        }
        return context;
    }

    void Release() override
    {
        (void)statement.Finalize();
        delete this;
    }

    Stmt statement;

private:
    DBContext() = default;
};

}  // namespace TQ
