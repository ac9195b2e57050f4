/* A program on the class library, for its end-to-end tests. It prints one line per event.
     mfcprobe        the dialog: delay 0..100 through data exchange, Load shows the delay's text,
                     system commands reported and passed on
     mfcprobe quit   the dialog posts a quit message while it opens */
#include <stdio.h>

#include <afxwin.h>
#include <afxcmn.h>

#include "mfcprobe.h"

static void Say(const char *pszText, long nValue)
{
    printf("%s %ld\n", pszText, nValue);
    fflush(stdout);
}

class CProbeDlg : public CDialog {
public:
    CProbeDlg() : CDialog(IDD_PROBE, NULL), m_nDelay(0) {}

    int m_nDelay;
    CSpinButtonCtrl m_spinDelay;

protected:
    virtual void DoDataExchange(CDataExchange *pDX);
    virtual BOOL OnInitDialog();
    afx_msg void OnLoad();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
    ON_BN_CLICKED(IDC_LOAD, OnLoad)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

void CProbeDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DELAY_SPIN, m_spinDelay);
    DDX_Text(pDX, IDC_DELAY, m_nDelay);
    DDV_MinMaxInt(pDX, m_nDelay, 0, 100);
}

BOOL CProbeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    if (wcscmp(AfxGetApp()->m_lpCmdLine, L"quit") == 0) {
        PostQuitMessage(0);
        return TRUE;
    }
    m_spinDelay.SetRange(0, 100);
    Say("bound", GetDlgItem(IDC_DELAY_SPIN) == &m_spinDelay);
    return TRUE;
}

void CProbeDlg::OnLoad()
{
    CString strText;
    GetDlgItem(IDC_DELAY)->GetWindowText(strText);
    CString strMessage;
    strMessage.Format(L"%s: [%s] %d", L"Load", (LPCTSTR)strText, strText.GetLength());
    MessageBox(strMessage, NULL, MB_OK);
}

void CProbeDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    Say("syscommand", (long)(nID & 0xFFF0));
    CDialog::OnSysCommand(nID, lParam);
}

class CProbeApp : public CWinApp {
public:
    virtual BOOL InitInstance();
};

BOOL CProbeApp::InitInstance()
{
    CProbeDlg dlg;
    m_pMainWnd = &dlg;
    INT_PTR nResult = dlg.DoModal();
    Say("result", (long)nResult);
    Say("delay", dlg.m_nDelay);
    return FALSE;
}

CProbeApp theApp;
