// Command targets and windows: message-map lookup and the window calls over a handle.
#include <algorithm>

#include "framework.h"

using ce::mfc::HandleMap;

CCmdTarget::CCmdTarget() {}

CCmdTarget::~CCmdTarget() {}

const AFX_MSGMAP *PASCAL CCmdTarget::GetThisMessageMap() {
    // The root of every map chain: there is no base map and there is only the end marker, so
    // FindMessageEntry's walk stops here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY *CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    // The walk goes from the most derived class's map to its bases through pfnGetBaseMap, and the
    // first match wins, so a derived entry overrides a base entry for the same message and id.
    for (const AFX_MSGMAP *map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY *entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
            // nID to nLastID is an inclusive range; lookups for plain window messages pass code 0
            // and id 0.
            if (entry->nMessage == nMessage && entry->nCode == nCode && entry->nID <= nID && nID <= entry->nLastID)
                return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
    const AFX_MSGMAP_ENTRY *entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    // Only void() handlers are called for commands; an entry with any other signature counts as
    // unhandled.
    if (!entry || entry->nSig != AfxSig_vv) return FALSE;
    (this->*entry->pfn)();
    return TRUE;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() : m_hWnd(nullptr) {}

CWnd::~CWnd() {
    // An object destroyed while still attached removes itself, so later lookups cannot return a
    // dangling pointer.
    if (m_hWnd) HandleMap::instance().detach(m_hWnd, this);
}

// For a non-null handle this gives the attached object or a made one; a made one is freed by
// forget_destroyed once its window is gone.
CWnd *CWnd::FromHandle(HWND hWnd) { return HandleMap::instance().any(hWnd); }

CWnd *CWnd::FromHandlePermanent(HWND hWnd) { return hWnd ? HandleMap::instance().attached(hWnd) : nullptr; }

BOOL CWnd::Attach(HWND hWndNew) {
    // Refuses, returning FALSE, when the object already wraps a window or the handle is null.
    if (m_hWnd || !hWndNew) return FALSE;
    m_hWnd = hWndNew;
    HandleMap::instance().attach(hWndNew, this);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd) HandleMap::instance().detach(hWnd, this);
    m_hWnd = nullptr;
    return hWnd;
}

HWND CWnd::GetSafeHwnd() const { return m_hWnd; }

CWnd::operator HWND() const { return GetSafeHwnd(); }

CWnd *CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

CWnd *CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

void CWnd::SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }

int CWnd::GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString &rString) const {
    int length = ::GetWindowTextLengthW(m_hWnd);
    // GetBuffer(length) leaves room for length + 1 units, which GetWindowTextW is told it may
    // fill. For the text "12", length is 2, the buffer is 3 and copied is 2; a failure gives 0 and
    // an empty string.
    LPWSTR buffer = rString.GetBuffer(length);
    int copied = ::GetWindowTextW(m_hWnd, buffer, length + 1);
    rString.ReleaseBuffer(std::max(copied, 0));
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }

CWnd *CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

CWnd *CWnd::GetFocus() { return FromHandle(::GetFocus()); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }

void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }

void CWnd::CenterWindow(CWnd *pAlternateOwner) {
    // the device has no task bar: the work area is the whole screen
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND centre_on = pAlternateOwner ? pAlternateOwner->GetSafeHwnd() : nullptr;
    // Without an alternate owner, a top-level window centres on its owner; a child, or a window
    // with no owner, centres on the screen.
    if (!centre_on && !(::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD)) centre_on = ::GetWindow(m_hWnd, GW_OWNER);
    RECT around = area;
    if (centre_on) ::GetWindowRect(centre_on, &around);
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    // A 200x100 window on a 240x320 screen gets x = (0 + 240 - 200) / 2 = 20 and y = (0 + 320 -
    // 100) / 2 = 110.
    int x = (around.left + around.right - width) / 2;
    int y = (around.top + around.bottom - height) / 2;
    // The clamp keeps the window on the screen: with that window, any x past 40 becomes 40. For a
    // window wider than the screen, max applies last, so it sits at the left edge.
    x = std::max(static_cast<int>(area.left), std::min(x, static_cast<int>(area.right) - width));
    y = std::max(static_cast<int>(area.top), std::min(y, static_cast<int>(area.bottom) - height));
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    // WM_SETICON returns the icon the window had before.
    return reinterpret_cast<HICON>(
        ::SendMessageW(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

int CWnd::MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType) {
    return ::MessageBoxW(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    // TRUE unless some DDX or DDV call during the exchange marked it failed.
    return !exchange.HasFailed();
}

void CWnd::DoDataExchange(CDataExchange *) {}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    LRESULT ignored = 0;
    // pResult may be null; the result is then written to a local and dropped.
    LRESULT &result = pResult ? *pResult : ignored;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        result = 1;
        return TRUE;
    }
    // Messages other than WM_COMMAND are looked up with code 0 and id 0; handlers with signatures
    // other than vv and vwl report the message unhandled.
    const AFX_MSGMAP_ENTRY *entry = FindMessageEntry(message, 0, 0);
    if (!entry) return FALSE;
    switch (entry->nSig) {
    case AfxSig_vv: (this->*entry->pfn)(); break;
    case AfxSig_vwl:
        (this->*entry->pfnWL)(static_cast<UINT>(wParam), lParam);
        break;
    default: return FALSE;
    }
    result = 0;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // menus and accelerators have no control: their commands are plain commands
    int code = lParam ? HIWORD(wParam) : 0;
    return OnCmdMsg(LOWORD(wParam), code);
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

LRESULT CWnd::Default() {
    const ce::mfc::RoutedMessage *routed = ce::mfc::RoutingScope::current();
    // DefWindowProcW runs only for the message being routed to this same window; outside a
    // routing, or for another window's message, this returns 0 and does nothing.
    if (!routed || routed->window != m_hWnd) return 0;
    return ::DefWindowProcW(routed->window, routed->message, routed->wParam, routed->lParam);
}
