/* FAL_Init refuses to start; BAD_ lacks its IOControl entry. */
#include <windows.h>

// Exports each entry under its plain C name with default visibility, so a loader can look it up by
// that name.
#define EXPORT extern "C" __attribute__((visibility("default")))

// Init returns 0, which is how this driver refuses to start.
EXPORT DWORD FAL_Init(LPCWSTR) { return 0; }
EXPORT BOOL FAL_Deinit(DWORD) { return TRUE; }
EXPORT DWORD FAL_Open(DWORD, DWORD, DWORD) { return 1; }
EXPORT BOOL FAL_Close(DWORD) { return TRUE; }
EXPORT BOOL FAL_IOControl(DWORD, DWORD, PBYTE, DWORD, PBYTE, DWORD, PDWORD) { return FALSE; }

// BAD_ exports Init, Deinit, Open and Close but no IOControl entry.
EXPORT DWORD BAD_Init(LPCWSTR) { return 1; }
EXPORT BOOL BAD_Deinit(DWORD) { return TRUE; }
EXPORT DWORD BAD_Open(DWORD, DWORD, DWORD) { return 1; }
EXPORT BOOL BAD_Close(DWORD) { return TRUE; }
