/* The settings dialog: the right-button delay in seconds, the calibrated touch range and the
   Calibrate button. */
#ifndef SETTINGSDLG_H
#define SETTINGSDLG_H

#include <afxwin.h>
#include <afxcmn.h>

#include "resource.h"

class CSettingsDlg : public CDialog {
public:
    CSettingsDlg(CWnd *pParent = NULL);

    enum { IDD = IDD_SETTINGS_DIALOG };

    CSpinButtonCtrl m_spinDelay;
    int m_nDelay; /* seconds, 0 to 100 */

protected:
    HICON m_hIcon;
    HANDLE m_hDevice; /* NRV1:; NULL before the open, INVALID_HANDLE_VALUE when it failed */

    virtual void DoDataExchange(CDataExchange *pDX);
    virtual BOOL OnInitDialog();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnOkCommand();
    afx_msg void OnCalibrate();
    afx_msg void OnRefresh();
    DECLARE_MESSAGE_MAP()

private:
    void ReadDelay();
    BOOL ApplyDelay();
    void ShowRange(LPCWSTR pszCalib);
};

#endif
