#include "cx/sys/Lock.h"

namespace CX::Sys {

Lock::Lock() { Platform::InitializeSRWLock(&lock_); }
Lock::~Lock() = default;

void Lock::Enter() { Platform::AcquireSRWLockExclusive(&lock_); }
void Lock::Leave() { Platform::ReleaseSRWLockExclusive(&lock_); }

}  // namespace CX::Sys
