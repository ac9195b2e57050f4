/* Drives the touch driver step by step, as the tool set's programs do, printing one line per step.
   The command line is a list of steps:
     key              write the driver key with the loader's seven values
     activate         ActivateDeviceEx on the key        deactivate   DeactivateDevice on its handle
     open             CreateFileW("NRV1:") shared        close        CloseHandle
     start            IOCTL_TOUCH_START_CAPTURE          capture      poll IOCTL_TOUCH_GET_CAPTURE until ready
     setcalib         IOCTL_TOUCH_SET_CALIB with a record of the default panel's range
     setdelay:N       IOCTL_TOUCH_SET_RBNDELAY           getdelay     IOCTL_TOUCH_GET_RBNDELAY
     hold             keep everything open until killed
     waitgo           wait until the host file $CE_ROOT/go exists (a test's signal to go on) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <winioctl.h>

#include "touchdrv.h"

// Key under HKLM that the "key" step writes and the "activate" step passes to ActivateDeviceEx.
static const WCHAR c_szKey[] = L"Drivers\\HID\\LoadClients\\Default\\Default\\Default\\nrvusb";

// Kept across steps, so each step acts on whatever an earlier step opened. Before "activate" or
// "open", the steps that use these handles get INVALID_HANDLE_VALUE.
static HANDLE g_hDriver = INVALID_HANDLE_VALUE;
static HANDLE g_hDevice = INVALID_HANDLE_VALUE;

// On failure it prints GetLastError, so the reported call must be the last one to set that error.
// WriteKey sets it explicitly.
static void Say(const char *pszStep, BOOL bOk)
{
    if (bOk)
        printf("%s ok\n", pszStep);
    else
        printf("%s error %lu\n", pszStep, (unsigned long)GetLastError());
    fflush(stdout);
}

static void SetString(HKEY hKey, LPCWSTR pszName, LPCWSTR pszText)
{
    // The size counts the terminating null, so "NRV" is stored as (3 + 1) * 2 = 8 bytes.
    RegSetValueExW(hKey, pszName, 0, REG_SZ, (const BYTE *)pszText, (DWORD)((wcslen(pszText) + 1) * sizeof(WCHAR)));
}

static void SetDword(HKEY hKey, LPCWSTR pszName, DWORD dwValue)
{
    RegSetValueExW(hKey, pszName, 0, REG_DWORD, (const BYTE *)&dwValue, sizeof(dwValue));
}

static void WriteKey()
{
    HKEY hKey;
    DWORD dwDisposition;
    // Registry calls return their error rather than setting the last error, so it is copied in for
    // Say.
    LONG lResult = RegCreateKeyExW(HKEY_LOCAL_MACHINE, c_szKey, 0, NULL, 0, 0, NULL, &hKey, &dwDisposition);
    SetLastError((DWORD)lResult);
    if (lResult == ERROR_SUCCESS) {
        SetString(hKey, L"Prefix", L"NRV");
        SetString(hKey, L"Dll", L"nrvusb.dll");
        SetString(hKey, L"FriendlyName", L"Norvo Touch Screen Driver");
        // The 0x2EC0 range here matches the record that SetCalib sends. The results of these
        // writes are not checked, so "key ok" reports only the key's creation.
        SetString(hKey, L"Calib", L"0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000");
        SetDword(hKey, L"Order", 1);
        SetDword(hKey, L"Index", 1);
        SetDword(hKey, L"RBNDelay", 0);
        RegCloseKey(hKey);
    }
    Say("key", lResult == ERROR_SUCCESS);
}

static void Capture()
{
    CALIBPOINT pt;
    // Polls up to 2000 times, 10 ms apart, which is about 20 s, before giving up.
    for (int i = 0; i < 2000; i++) {
        // Reset before each call so that a call that fails or writes nothing reads as pending, not
        // as the previous round's data.
        pt.dwStatus = CALIB_STATUS_PENDING;
        pt.x = 0;
        pt.y = 0;
        DeviceIoControl(g_hDevice, IOCTL_TOUCH_GET_CAPTURE, NULL, 0, &pt, sizeof(pt), NULL, NULL);
        if (pt.dwStatus == CALIB_STATUS_READY) {
            printf("captured %ld %ld\n", (long)pt.x, (long)pt.y);
            fflush(stdout);
            return;
        }
        Sleep(10);
    }
    // Not flushed here; Step flushes after this returns.
    printf("capture timed out\n");
}

static void SetCalib()
{
    CALIBDATA cd;
    // Zeroes any part of CALIBDATA that is not set below.
    memset(&cd, 0, sizeof(cd));
    cd.xLeft = 0;
    cd.yTop = 0;
    cd.xRight = 0x2EC0;
    cd.yBottom = 0x2EC0;
    // The four corners of the square 0..0x2EC0, matching the Calib value that WriteKey stores.
    cd.ptTopLeft.x = 0;
    cd.ptTopLeft.y = 0;
    cd.ptBottomRight.x = 0x2EC0;
    cd.ptBottomRight.y = 0x2EC0;
    cd.ptBottomLeft.x = 0;
    cd.ptBottomLeft.y = 0x2EC0;
    cd.ptTopRight.x = 0x2EC0;
    cd.ptTopRight.y = 0;
    Say("setcalib", DeviceIoControl(g_hDevice, IOCTL_TOUCH_SET_CALIB, &cd, sizeof(cd), NULL, 0, NULL, NULL));
}

static void WaitForGo()
{
    char szPath[512];
    const char *pszRoot = getenv("CE_ROOT");
    // Without CE_ROOT it looks for ./go instead.
    snprintf(szPath, sizeof(szPath), "%s/go", pszRoot ? pszRoot : ".");
    printf("waiting\n");
    fflush(stdout);
    // Gives up silently after about 20 s (2000 × 10 ms) and lets the next step run.
    for (int i = 0; i < 2000; i++) {
        FILE *f = fopen(szPath, "r");
        if (f) {
            fclose(f);
            return;
        }
        Sleep(10);
    }
}

static void Step(const WCHAR *pszStep)
{
    // Filled only when a step parses as "setdelay:N".
    unsigned int nDelay = 0;
    if (wcscmp(pszStep, L"key") == 0) {
        WriteKey();
    } else if (wcscmp(pszStep, L"activate") == 0) {
        g_hDriver = ActivateDeviceEx(c_szKey, NULL, 0, NULL);
        Say("activate", g_hDriver != INVALID_HANDLE_VALUE);
    } else if (wcscmp(pszStep, L"deactivate") == 0) {
        Say("deactivate", DeactivateDevice(g_hDriver));
    } else if (wcscmp(pszStep, L"open") == 0) {
        g_hDevice = CreateFileW(L"NRV1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        Say("open", g_hDevice != INVALID_HANDLE_VALUE);
    } else if (wcscmp(pszStep, L"close") == 0) {
        Say("close", CloseHandle(g_hDevice));
    } else if (wcscmp(pszStep, L"start") == 0) {
        Say("start", DeviceIoControl(g_hDevice, IOCTL_TOUCH_START_CAPTURE, NULL, 0, NULL, 0, NULL, NULL));
    } else if (wcscmp(pszStep, L"capture") == 0) {
        Capture();
    } else if (wcscmp(pszStep, L"setcalib") == 0) {
        SetCalib();
    } else if (swscanf(pszStep, L"setdelay:%u", &nDelay) == 1) {
        RBNDELAY rd;
        rd.dwDelayMs = nDelay;
        rd.dwReserved = 0;
        Say("setdelay", DeviceIoControl(g_hDevice, IOCTL_TOUCH_SET_RBNDELAY, &rd, sizeof(rd), NULL, 0, NULL, NULL));
    } else if (wcscmp(pszStep, L"getdelay") == 0) {
        RBNDELAY rd;
        memset(&rd, 0, sizeof(rd));
        if (DeviceIoControl(g_hDevice, IOCTL_TOUCH_GET_RBNDELAY, NULL, 0, &rd, sizeof(rd), NULL, NULL))
            printf("delay %lu\n", (unsigned long)rd.dwDelayMs);
        else
            Say("getdelay", FALSE);
    } else if (wcscmp(pszStep, L"waitgo") == 0) {
        WaitForGo();
    } else if (wcscmp(pszStep, L"hold") == 0) {
        printf("holding\n");
        fflush(stdout);
        // Never returns, so any steps after "hold" never run.
        Sleep(INFINITE);
    } else {
        printf("unknown step\n");
    }
    fflush(stdout);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    // A step longer than 63 characters is split: the first 63 run as one step, and the rest is
    // read as the next one.
    WCHAR szStep[64];
    const WCHAR *p = lpCmdLine;
    while (*p) {
        int n = 0;
        while (*p == L' ')
            p++;
        while (*p && *p != L' ' && n < 63)
            szStep[n++] = *p++;
        szStep[n] = 0;
        // n is 0 only when trailing spaces ran to the end of the line; *p is then 0 and the loop
        // stops.
        if (n)
            Step(szStep);
    }
    return 0;
}
