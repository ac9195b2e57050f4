/* Kernel calls: handles, events, threads, waits, time, processes and files. */
#ifndef CE_WINBASE_H
#define CE_WINBASE_H

/* A resource script sees none of this: winres.h gives it the constants it needs. */
#ifndef RC_INVOKED

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The cast goes through the signed LONG_PTR, so -1 becomes a handle with every bit set at any
   pointer width, which is not NULL; in the Win32 contract CreateFileW fails with this value while
   CreateEventW and CreateThread fail with NULL. */
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
/* INFINITE and WAIT_FAILED are both 0xFFFFFFFF: the first is a timeout passed in, the second a
   result of WaitForSingleObject. */
#define INFINITE 0xFFFFFFFFu

/* Results of WaitForSingleObject; a wait on one handle that succeeds gives exactly WAIT_OBJECT_0. */
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_FAILED 0xFFFFFFFFu

/* Values of EventModify's func argument, counted from 1 so that 0 names no operation; SetEvent,
   ResetEvent and PulseEvent do the same three operations by name. */
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3

#define STILL_ACTIVE 0x00000103u

/* nLength takes sizeof(SECURITY_ATTRIBUTES) when the structure is passed. */
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

/* 100-nanosecond intervals since 1601-01-01 (UTC). */
typedef struct _FILETIME {
    /* The halves form one 64-bit count as ((ULONGLONG)dwHighDateTime << 32) | dwLowDateTime:
       dwHighDateTime 1 with dwLowDateTime 0 is 4294967296 intervals, about 429.5 seconds. */
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

/* The routine's return value becomes the thread's exit code, which GetExitCodeThread reads. */
typedef DWORD (WINAPI *PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

/* CreateProcessW fills this; the caller then holds both handles and releases each with
   CloseHandle. */
typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

/* cb takes sizeof(STARTUPINFOW) before the structure goes to CreateProcessW. */
typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;
typedef STARTUPINFOW STARTUPINFO;
typedef LPSTARTUPINFOW LPSTARTUPINFO;

/* The last error is kept per thread; read it right after the failing call, before another call
   replaces it. */
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD dwErrCode);
BOOL WINAPI CloseHandle(HANDLE hObject);

/* With bManualReset TRUE the event stays signalled until ResetEvent; with FALSE it resets itself
   after releasing one waiting thread. */
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
BOOL WINAPI EventModify(HANDLE hEvent, DWORD func);
BOOL WINAPI SetEvent(HANDLE hEvent);
BOOL WINAPI ResetEvent(HANDLE hEvent);
BOOL WINAPI PulseEvent(HANDLE hEvent);
#define CreateEvent CreateEventW

/* dwMilliseconds 0 tests the handle without blocking; INFINITE waits with no timeout. */
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
DWORD WINAPI GetCurrentThreadId(void);
DWORD WINAPI GetCurrentProcessId(void);
BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
void WINAPI Sleep(DWORD dwMilliseconds);
/* The count is a 32-bit DWORD of milliseconds, so it wraps to 0 after 4294967296 ms, about 49.7
   days; an interval taken as now - start in DWORD arithmetic stays right across one wrap. */
DWORD WINAPI GetTickCount(void);
void WINAPI ExitProcess(UINT uExitCode) __attribute__((noreturn));

/* LONG is 32-bit here; Exchange and CompareExchange return the value held before the call,
   Increment and Decrement the value after it. */
LONG WINAPI InterlockedExchange(LONG volatile *Target, LONG Value);
/* Exchange comes before Comperand: Exchange is stored only when *Destination equals Comperand, and
   the old value is returned either way. */
LONG WINAPI InterlockedCompareExchange(LONG volatile *Destination, LONG Exchange, LONG Comperand);
LONG WINAPI InterlockedIncrement(LONG volatile *Addend);
LONG WINAPI InterlockedDecrement(LONG volatile *Addend);

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                           BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                           LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
#define CreateProcess CreateProcessW

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
/* The program's path on the device. A buffer too small gets the path cut to fit and terminated;
   the result is then nSize, with ERROR_INSUFFICIENT_BUFFER. */
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
/* nNumber * nNumerator / nDenominator through 64 bits, rounded half away from zero; -1 when
   nDenominator is 0 or the result does not fit in 32 bits. */
int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

/* Files and stream devices ("NRV1:"). */
#define GENERIC_READ 0x80000000u
/* The access flags are single high bits that combine: GENERIC_READ | GENERIC_WRITE is 0xC0000000. */
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
/* Creation dispositions are counted values, not bits: CREATE_NEW | CREATE_ALWAYS gives 3, which is
   OPEN_EXISTING, so pass exactly one. */
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080

/* Offset and OffsetHigh together form a 64-bit position in the file. */
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
#define CreateFile CreateFileW
/* dwIoControlCode is a code built with CTL_CODE; lpBytesReturned receives how many bytes went into
   lpOutBuffer. */
BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped);

/* The device manager: loads a stream driver named by a registry key, and unloads it. */
HANDLE WINAPI ActivateDeviceEx(LPCWSTR lpszDevKey, LPCVOID lpRegEnts, DWORD cRegEnts, LPVOID lpvParam);
/* hDevice is the handle ActivateDeviceEx returned, not one from CreateFileW. */
BOOL WINAPI DeactivateDevice(HANDLE hDevice);
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif
