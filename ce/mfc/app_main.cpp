// The framework's WinMain: programs built on the class library bring a CWinApp, not a WinMain.
#include "framework.h"
#include "kernel/connection.h"
#include "kernel/device_path.h"
#include "kernel/text.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nShowCmd) {
    CWinApp *app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = hInstance;
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nShowCmd;
    if (!app->m_pszAppName) {
        std::u16string name = ce::mfc::app_name_of(ce::device_path_of_executable(ce::device_root()));
        app->m_strAppName = ce::wide_ptr(name);
        app->m_pszAppName = app->m_strAppName;
    }
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
