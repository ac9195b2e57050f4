/* NrvusbLoader: writes the touch driver's registry key, loads and unloads the driver through the
   device manager, and starts the calibration program. */
#include "NrvusbLoader.h"
#include "LoaderDlg.h"

/* No name of its own: the framework names the application after the program's file. */
CLoaderApp::CLoaderApp()
{
}

CLoaderApp theApp;

/* One modal dialog is the whole program; FALSE ends it when the dialog closes. */
BOOL CLoaderApp::InitInstance()
{
    CLoaderDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
