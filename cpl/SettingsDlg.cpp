#include "SettingsDlg.h"

#include <string.h>

#include <launcher.h>
#include <touchdrv.h>

#include "CalibText.h"

/* The driver's own key, which holds the calibration it stores. */
static const WCHAR c_szCalibKey[] = L"Drivers\\HID\\LoadClients\\58066_1\\Default\\Default\\nrvusb";
/* What the range shows where a stored text is shorter than this and not terminated. */
static const WCHAR c_szCalibPreset[] = L"0x0000,0x0000,0x0064,0x0064,0x0000,0x0000,0x0000 ";
/* The registry read takes at most this many characters (104 bytes). */
#define CALIB_BUFFER_CHARS 52
#define MAX_DELAY_SECONDS 100

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_BN_CLICKED(IDOK, OnOkCommand)
    ON_BN_CLICKED(IDC_CALIBRATE, OnCalibrate)
    ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
END_MESSAGE_MAP()

CSettingsDlg::CSettingsDlg(CWnd *pParent)
    : CDialog(CSettingsDlg::IDD, pParent), m_nDelay(0), m_hDevice(NULL)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CSettingsDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DELAY_SPIN, m_spinDelay);
    DDX_Text(pDX, IDC_DELAY, m_nDelay);
    DDV_MinMaxInt(pDX, m_nDelay, 0, MAX_DELAY_SECONDS);
}

BOOL CSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    /* no owner: centred on the screen */
    CenterWindow();

    m_hDevice = CreateFileW(NRV_DEVICE_NAME, NRV_DEVICE_ACCESS, NRV_DEVICE_SHARE, NULL, NRV_DEVICE_CREATION,
                            NRV_DEVICE_FLAGS, NULL);
    if (m_hDevice == INVALID_HANDLE_VALUE) {
        MessageBox(L"请先安装驱动程序", NULL, MB_OK);
        /* ends the dialog before it serves any input, and with it the program */
        PostQuitMessage(0);
        return TRUE;
    }

    ReadDelay();
    m_spinDelay.SetRange(0, MAX_DELAY_SECONDS);
    OnRefresh();
    return TRUE;
}

void CSettingsDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    CDialog::OnSysCommand(nID, lParam);
}

/* The driver's delay in whole seconds into the edit; a failed read leaves "0". */
void CSettingsDlg::ReadDelay()
{
    RBNDELAY delay;
    delay.dwDelayMs = 0;
    delay.dwReserved = 0;
    DWORD dwReturned = 0;
    if (!DeviceIoControl(m_hDevice, IOCTL_TOUCH_GET_RBNDELAY, NULL, 0, &delay, sizeof(delay), &dwReturned, NULL))
        return;
    m_nDelay = (int)(delay.dwDelayMs / 1000);
    CString strDelay;
    strDelay.Format(L"%d", m_nDelay);
    GetDlgItem(IDC_DELAY)->SetWindowText(strDelay);
}

void CSettingsDlg::OnOkCommand()
{
    /* a value that does not pass has shown its message; the dialog stays for correction */
    if (!UpdateData(TRUE))
        return;
    if (!ApplyDelay())
        MessageBox(L"更新设置失败", NULL, MB_OK);
    if (m_hDevice != NULL) {
        CloseHandle(m_hDevice);
        m_hDevice = NULL;
    }
    CDialog::OnOK();
}

/* Sends the edit's seconds to the driver as milliseconds; TRUE when the driver took them. */
BOOL CSettingsDlg::ApplyDelay()
{
    if (m_hDevice == NULL)
        return FALSE;
    CString strDelay;
    GetDlgItem(IDC_DELAY)->GetWindowText(strDelay);
    swscanf(strDelay, L"%d", &m_nDelay);

    RBNDELAY delay;
    delay.dwDelayMs = (DWORD)m_nDelay * 1000;
    delay.dwReserved = 0;
    DWORD dwReturned = 0;
    return DeviceIoControl(m_hDevice, IOCTL_TOUCH_SET_RBNDELAY, &delay, sizeof(delay), NULL, 0, &dwReturned, NULL);
}

void CSettingsDlg::OnCalibrate()
{
    LaunchCalibrator(this, L"未找到 \\Windows\\NRVSCalib.exe 文件!");
}

/* The stored calibration's touch range, read anew; the statics keep their text when the key, the
   value or the text is not there. */
void CSettingsDlg::OnRefresh()
{
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, c_szCalibKey, 0, 0, &hKey) != ERROR_SUCCESS)
        return;

    /* one unit beyond what the read may fill stays zero, so a value that fills the buffer ends there */
    WCHAR szCalib[CALIB_BUFFER_CHARS + 1];
    memset(szCalib, 0, sizeof(szCalib));
    wcscpy(szCalib, c_szCalibPreset);
    DWORD cbCalib = CALIB_BUFFER_CHARS * sizeof(WCHAR);
    if (RegQueryValueExW(hKey, L"Calib", NULL, NULL, (LPBYTE)szCalib, &cbCalib) == ERROR_SUCCESS)
        ShowRange(szCalib);
    RegCloseKey(hKey);
}

/* Minimum x, y and maximum x, y are the text's first four fields. */
void CSettingsDlg::ShowRange(LPCWSTR pszCalib)
{
    UINT auField[CALIB_FIELDS];
    /* a range that was not all in the text is not shown */
    if (ParseCalibText(pszCalib, auField) < 4)
        return;

    CString strRange;
    strRange.Format(L"0x%04x, 0x%04x", auField[0], auField[1]);
    GetDlgItem(IDC_RANGE_MIN)->SetWindowText(strRange);
    strRange.Format(L"0x%04x, 0x%04x", auField[2], auField[3]);
    GetDlgItem(IDC_RANGE_MAX)->SetWindowText(strRange);
}
