#include "platform/Shell.h"
#include "platform/Errors.h"
#include "platform/windows/Seam.h"

#include <shellapi.h>

namespace Platform {

LPWSTR* CommandLineToArgvW(LPCWSTR cmdLine, int* numArgs)
{
    if (!cmdLine || !numArgs) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<LPWSTR*>(::CommandLineToArgvW(Detail::Wide(cmdLine), numArgs));
}

// The narrow arguments of main are the command line in the ANSI code page, which loses every
// character outside it; the wide command line is what the program was really given.
LPWSTR* GetProgramArgumentsW(int /*argc*/, char** /*argv*/, int* numArgs)
{
    return CommandLineToArgvW(reinterpret_cast<LPCWSTR>(::GetCommandLineW()), numArgs);
}

HLOCAL LocalFree(HLOCAL memory) { return ::LocalFree(memory); }

}  // namespace Platform
