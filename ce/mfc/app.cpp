// The application object and the framework's global calls.
#include "framework.h"

namespace {
// the one application of the process, registered by its constructor
CWinApp *g_app = nullptr;
}  // namespace

CWinThread::CWinThread() : m_pMainWnd(nullptr), m_nExitCode(0) {}

BOOL CWinThread::InitInstance() { return FALSE; }

// GetMessageW returns 0 once WM_QUIT is taken, which ends the loop.
int CWinThread::Run() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // After the loop, msg holds the WM_QUIT, whose wParam is the code passed to PostQuitMessage;
    // it is stored so that ExitInstance can return it.
    m_nExitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int CWinThread::ExitInstance() { return m_nExitCode; }

CWinApp::CWinApp(LPCWSTR lpszAppName)
    : m_pszAppName(nullptr), m_hInstance(nullptr), m_lpCmdLine(nullptr), m_nCmdShow(SW_SHOWNORMAL) {
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    // Each constructed application replaces the one registered before it; m_pszAppName points into
    // m_strAppName, so the name lives as long as the object.
    g_app = this;
}

CWinApp::~CWinApp() {
    // The global is cleared only while it still refers to this object, so destroying a replaced
    // application leaves the later one registered.
    if (g_app == this) g_app = nullptr;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const { return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource)); }

HICON CWinApp::LoadIcon(LPCWSTR lpszResourceName) const { return ::LoadIconW(AfxGetResourceHandle(), lpszResourceName); }

CWinApp *AFXAPI AfxGetApp() { return g_app; }

CWnd *AFXAPI AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

LPCWSTR AFXAPI AfxGetAppName() { return g_app ? g_app->m_pszAppName : nullptr; }

HINSTANCE AFXAPI AfxGetInstanceHandle() {
    // Falls back to the program's module handle when there is no application or WinMain has not
    // yet stored m_hInstance.
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : ::GetModuleHandleW(nullptr);
}

HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AFXAPI AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT) {
    CWnd *main = AfxGetMainWnd();
    return ::MessageBoxW(main ? main->GetSafeHwnd() : nullptr, lpszText, AfxGetAppName(), nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    // When the id has no string, text stays empty and the box shows no text.
    text.LoadString(nIDPrompt);
    return AfxMessageBox(text, nType, nIDHelp);
}
