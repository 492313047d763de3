#pragma once
#include "platform/Types.h"

namespace Platform::Detail {

// The platform error code that corresponds to a C library errno value.
DWORD ErrorFromErrno(int err);

// Sets the thread's last error from errno and returns it.
DWORD SetLastErrorFromErrno();

}  // namespace Platform::Detail
