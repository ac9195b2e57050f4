#include "winbase.h"

namespace {

// Each thread sees only the errors of its own calls.
thread_local DWORD last_error = 0;

}  // namespace

DWORD WINAPI GetLastError(void) { return last_error; }

void WINAPI SetLastError(DWORD dwErrCode) { last_error = dwErrCode; }
