#include <pthread.h>

#include <new>

#include "platform/Sync.h"

namespace Platform {
namespace {

static_assert(sizeof(pthread_rwlock_t) <= sizeof(SRWLOCK::opaque));
static_assert(alignof(pthread_rwlock_t) <= alignof(SRWLOCK));
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

pthread_rwlock_t* Native(SRWLOCK* lock) { return std::launder(reinterpret_cast<pthread_rwlock_t*>(lock->opaque)); }

pthread_mutex_t* Native(CRITICAL_SECTION* section)
{
    return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque));
}

}  // namespace

void InitializeSRWLock(SRWLOCK* lock)
{
    // Writers first, so that a stream of readers cannot starve an exclusive acquirer.
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(new (lock->opaque) pthread_rwlock_t, &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

void AcquireSRWLockExclusive(SRWLOCK* lock) { pthread_rwlock_wrlock(Native(lock)); }
void ReleaseSRWLockExclusive(SRWLOCK* lock) { pthread_rwlock_unlock(Native(lock)); }
void AcquireSRWLockShared(SRWLOCK* lock) { pthread_rwlock_rdlock(Native(lock)); }
void ReleaseSRWLockShared(SRWLOCK* lock) { pthread_rwlock_unlock(Native(lock)); }

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (section->opaque) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(Native(section)); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(Native(section)); }
void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(Native(section)); }

}  // namespace Platform
