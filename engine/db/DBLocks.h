#pragma once
// Scoped guards over the module's locks.
#include "cx/sys/Lock.h"
#include "cx/sys/RWLock.h"

namespace TQ {

using LockGuard = CX::Sys::LockGuard;
using ReadGuard = CX::Sys::ReadGuard;
using WriteGuard = CX::Sys::WriteGuard;

}  // namespace TQ
