#pragma once
// Reads and decodes catalog files on a thread of its own, so that one catalog is parsed while the
// catalog store takes the members of the one before. Catalogs come back in the order they went in;
// the store itself is only ever called by the caller's thread.
#include <cstddef>
#include <deque>
#include <memory>

#include "cx/Status.h"
#include "cx/String.h"
#include "cx/sys/Lock.h"
#include "cx/util/DynMemPool.h"
#include "engine/cert/CatalogMembers.h"
#include "platform/Types.h"

class CatalogReadAhead {
public:
    struct Catalog {
        CX::WString path;
        CatalogMembers members;
        CX::Status status;   // of CatalogMembers::Read
        double seconds = 0;  // spent reading and decoding
        bool read = false;   // under the lock until taken
    };

    // Each file is read into fileBuffer (not owned), or into a buffer of this object's when null.
    explicit CatalogReadAhead(CX::Util::DynMemPool* fileBuffer);
    // Stops the thread; catalogs not taken are dropped.
    ~CatalogReadAhead();
    CatalogReadAhead(const CatalogReadAhead&) = delete;
    CatalogReadAhead& operator=(const CatalogReadAhead&) = delete;

    // False when the thread could not be started; the caller then reads catalogs itself.
    bool Start();
    void Submit(const CX::WString& path);
    // Submitted and not yet taken.
    std::size_t Pending() const { return pending_.size(); }
    // The oldest catalog once it is read; null when none is pending, or when wait is false and the
    // oldest is still being read.
    std::unique_ptr<Catalog> Take(bool wait);

private:
    static Platform::DWORD ThreadFunction(void* parameter);
    void ReadCatalogs();

    CX::Util::DynMemPool ownBuffer_{0};
    CX::Util::DynMemPool* fileBuffer_;
    std::deque<std::unique_ptr<Catalog>> pending_;  // the caller's side only
    CX::Sys::Lock lock_;
    std::deque<Catalog*> toRead_;  // under lock_
    bool stop_ = false;            // under lock_
    Platform::HANDLE workEvent_ = nullptr;
    Platform::HANDLE readEvent_ = nullptr;
    Platform::HANDLE thread_ = nullptr;
};
