#pragma once

namespace TQ {

// One thread's prepared read statement of a service.
class IDBContext {
public:
    virtual ~IDBContext() = default;
    // Finalizes the statement (ignoring failures) and destroys the context.
    virtual void Release() = 0;
};

}  // namespace TQ
