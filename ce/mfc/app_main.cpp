// The framework's WinMain: programs built on the class library bring a CWinApp, not a WinMain.
// It asks the system for what it needs through Win32, so the library builds for a desktop too.
#include "framework.h"

#if defined(_WIN32) && !defined(_WIN32_WCE)
// a desktop Windows enters a Unicode program (-municode) through wWinMain
#define CE_MFC_WINMAIN wWinMain
extern "C" int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);
#else
#define CE_MFC_WINMAIN WinMain
#endif

extern "C" int WINAPI CE_MFC_WINMAIN(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nShowCmd) {
    CWinApp *app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = hInstance;
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nShowCmd;
    if (!app->m_pszAppName) {
        WCHAR path[MAX_PATH];
        DWORD length = ::GetModuleFileNameW(NULL, path, MAX_PATH);
        std::u16string_view program = length > 0 && length < MAX_PATH ? ce::mfc::wide_view(path) : std::u16string_view();
        // kept for the life of the process, as the application's own name is
        static CString s_strAppName;
        s_strAppName = ce::mfc::wide_ptr(ce::mfc::app_name_of(program));
        app->m_pszAppName = s_strAppName;
    }
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
