#pragma once
// Holds a lock for the lifetime of the guard, so that every return path releases it.
// The aliases for the system's three forms live beside their locks: CX::Sys::LockGuard
// (cx/sys/Lock.h), CX::Sys::ReadGuard and CX::Sys::WriteGuard (cx/sys/RWLock.h).

namespace CX {

template <class LockType, void (LockType::*EnterOperation)(), void (LockType::*LeaveOperation)()>
class Scope {
public:
    explicit Scope(LockType* lock) : lock_(lock) { (lock_->*EnterOperation)(); }
    explicit Scope(LockType& lock) : Scope(&lock) {}
    virtual ~Scope() { (lock_->*LeaveOperation)(); }

    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    LockType* lock_;
};

}  // namespace CX
