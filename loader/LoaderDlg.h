/* The loader's dialog: Load, Unload and Calibrate over the stream device NRV1:. */
#ifndef LOADERDLG_H
#define LOADERDLG_H

#include <afxwin.h>

#include "resource.h"

class CLoaderDlg : public CDialog {
public:
    CLoaderDlg(CWnd *pParent = NULL);

    enum { IDD = IDD_LOADER_DIALOG };

protected:
    HICON m_hIcon;
    HANDLE m_hDevice; /* NRV1: while it is open */
    HANDLE m_hDriver; /* the device manager's handle of a driver this dialog loaded */

    virtual BOOL OnInitDialog();
    afx_msg void OnLoad();
    afx_msg void OnUnload();
    afx_msg void OnCalibrate();
    afx_msg void OnOkCommand();
    DECLARE_MESSAGE_MAP()

private:
    HKEY ProvisionDriverKey();
    HANDLE OpenTouchDevice();
    void SetButtons(BOOL bDriverPresent);
    void ShowMessage(LPCWSTR pszFormat);
};

#endif
