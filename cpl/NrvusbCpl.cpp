/* NrvusbCpl: shows and changes the touch driver's right-button delay, shows the calibrated touch
   range, and starts the calibration program. */
#include "NrvusbCpl.h"
#include "SettingsDlg.h"

/* No name of its own: the framework names the application after the program's file. */
CSettingsApp::CSettingsApp()
{
}

CSettingsApp theApp;

/* One modal dialog is the whole program; FALSE ends it when the dialog closes. */
BOOL CSettingsApp::InitInstance()
{
    CSettingsDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
