#include "LoaderDlg.h"

#include <launcher.h>
#include <touchdrv.h>

/* The driver's configuration key below HKEY_LOCAL_MACHINE; the device manager loads from it. */
static const WCHAR c_szDriverKey[] = L"Drivers\\HID\\LoadClients\\Default\\Default\\Default\\nrvusb";
/* The driver's device prefix, as the key's "Prefix" gives it and the messages name it. */
static const WCHAR c_szPrefix[] = L"NRV";
static const WCHAR c_szDefaultCalib[] = L"0x0000,0x0000,0x2EC0,0x2EC0,0x0000,0x0000,0x0000";
/* The driver needs a moment after its activation before its device opens. */
static const DWORD c_dwActivateWaitMs = 1000;

BEGIN_MESSAGE_MAP(CLoaderDlg, CDialog)
    ON_BN_CLICKED(IDC_LOAD, OnLoad)
    ON_BN_CLICKED(IDC_UNLOAD, OnUnload)
    ON_BN_CLICKED(IDC_CALIBRATE, OnCalibrate)
    ON_COMMAND(IDOK, OnOkCommand)
END_MESSAGE_MAP()

CLoaderDlg::CLoaderDlg(CWnd *pParent)
    : CDialog(CLoaderDlg::IDD, pParent), m_hDevice(INVALID_HANDLE_VALUE), m_hDriver(INVALID_HANDLE_VALUE)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

BOOL CLoaderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    CenterWindow();

    m_hDevice = OpenTouchDevice();
    SetButtons(m_hDevice != INVALID_HANDLE_VALUE);
    return TRUE;
}

void CLoaderDlg::OnLoad()
{
    HKEY hKey = ProvisionDriverKey();
    if (hKey == NULL)
        return;

    m_hDriver = ActivateDeviceEx(c_szDriverKey, NULL, 0, NULL);
    if (m_hDriver != INVALID_HANDLE_VALUE) {
        Sleep(c_dwActivateWaitMs);
        m_hDevice = OpenTouchDevice();
        if (m_hDevice == INVALID_HANDLE_VALUE) {
            DWORD dwError = GetLastError();
            CString strMessage;
            strMessage.Format(L"Load driver [%s] success.\nBut can not open it to update setting.\nError=%d",
                              c_szPrefix, dwError);
            MessageBox(strMessage, NULL, MB_OK);
            /* the driver stays loaded; the quit message ends the dialog and the program */
            PostQuitMessage(0);
        } else {
            ShowMessage(L"Load driver [%s] success!");
            SetButtons(TRUE);
        }
    }
    RegCloseKey(hKey);
}

void CLoaderDlg::OnUnload()
{
    /* only a driver this dialog loaded is unloaded */
    if (m_hDriver == INVALID_HANDLE_VALUE)
        return;

    if (m_hDevice != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hDevice);
        m_hDevice = INVALID_HANDLE_VALUE;
    }
    if (DeactivateDevice(m_hDriver)) {
        m_hDriver = INVALID_HANDLE_VALUE;
        SetButtons(FALSE);
        ShowMessage(L"Unload driver [%s] success!");
    } else {
        ShowMessage(L"Unload driver [%s] failed!");
    }
}

void CLoaderDlg::OnCalibrate()
{
    LaunchCalibrator(this, L"Execute image file NRVSCalib.exe not exist!");
}

void CLoaderDlg::OnOkCommand()
{
    if (m_hDevice != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hDevice);
        m_hDevice = INVALID_HANDLE_VALUE;
    }
    CDialog::OnOK();
}

/* Creates or opens the driver's key and writes its seven values; the open key, or NULL after the
   failure's message. A value that cannot be written does not stop the Load. */
HKEY CLoaderDlg::ProvisionDriverKey()
{
    HKEY hKey = NULL;
    DWORD dwDisposition = 0;
    WCHAR szClass[] = L"";
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, c_szDriverKey, 0, szClass, 0, 0, NULL, &hKey, &dwDisposition) != 0) {
        CString strMessage;
        strMessage.Format(L"Create registry key[%s] failed!", c_szDriverKey);
        MessageBox(strMessage, NULL, MB_OK);
        return NULL;
    }

    static const WCHAR szDll[] = L"nrvusb.dll";
    static const WCHAR szFriendlyName[] = L"Norvo Touch Screen Driver";
    DWORD dwOrder = 1;
    DWORD dwIndex = 1;
    DWORD dwDelay = 0;
    /* a string's length counts its terminating zero */
    RegSetValueExW(hKey, L"Prefix", 0, REG_SZ, (const BYTE *)c_szPrefix, (DWORD)((wcslen(c_szPrefix) + 1) * 2));
    RegSetValueExW(hKey, L"Dll", 0, REG_SZ, (const BYTE *)szDll, (DWORD)((wcslen(szDll) + 1) * 2));
    RegSetValueExW(hKey, L"FriendlyName", 0, REG_SZ, (const BYTE *)szFriendlyName,
                   (DWORD)((wcslen(szFriendlyName) + 1) * 2));
    RegSetValueExW(hKey, L"Calib", 0, REG_SZ, (const BYTE *)c_szDefaultCalib,
                   (DWORD)((wcslen(c_szDefaultCalib) + 1) * 2));
    RegSetValueExW(hKey, L"Order", 0, REG_DWORD, (const BYTE *)&dwOrder, sizeof(DWORD));
    RegSetValueExW(hKey, L"Index", 0, REG_DWORD, (const BYTE *)&dwIndex, sizeof(DWORD));
    RegSetValueExW(hKey, L"RBNDelay", 0, REG_DWORD, (const BYTE *)&dwDelay, sizeof(DWORD));
    return hKey;
}

HANDLE CLoaderDlg::OpenTouchDevice()
{
    return CreateFileW(NRV_DEVICE_NAME, NRV_DEVICE_ACCESS, NRV_DEVICE_SHARE, NULL, NRV_DEVICE_CREATION,
                       NRV_DEVICE_FLAGS, NULL);
}

/* Load is enabled when the driver is absent, Unload and Calibrate when it is present; always set in
   that order. */
void CLoaderDlg::SetButtons(BOOL bDriverPresent)
{
    GetDlgItem(IDC_LOAD)->EnableWindow(!bDriverPresent);
    GetDlgItem(IDC_UNLOAD)->EnableWindow(bDriverPresent);
    GetDlgItem(IDC_CALIBRATE)->EnableWindow(bDriverPresent);
}

/* One of the Load and Unload messages, the device prefix in place of %s. */
void CLoaderDlg::ShowMessage(LPCWSTR pszFormat)
{
    CString strMessage;
    strMessage.Format(pszFormat, c_szPrefix);
    MessageBox(strMessage, NULL, MB_OK);
}
