// Modal dialogs: the template from the program's resources, every message routed through the maps.
#include "framework.h"

#include <type_traits>

#include <commctrl.h>

using ce::mfc::HandleMap;

namespace {

// A dialog procedure returns BOOL on the device and INT_PTR on a desktop: the one DLGPROC says.
using DialogResult = std::invoke_result_t<DLGPROC, HWND, UINT, WPARAM, LPARAM>;

DialogResult CALLBACK DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    const ce::mfc::RoutedMessage routed = {hDlg, message, wParam, lParam};
    if (message == WM_INITDIALOG) {
        CDialog *dialog = reinterpret_cast<CDialog *>(lParam);
        dialog->Attach(hDlg);
        ce::mfc::RoutingScope scope(routed);
        return dialog->OnInitDialog();
    }
    // messages before WM_INITDIALOG find no object and get the default handling
    CDialog *dialog = static_cast<CDialog *>(CWnd::FromHandlePermanent(hDlg));
    if (!dialog) return FALSE;
    ce::mfc::RoutingScope scope(routed);
    LRESULT result = 0;
    return dialog->OnWndMsg(message, wParam, lParam, &result);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() : m_lpszTemplateName(nullptr), m_nIDHelp(0), m_pParentWnd(nullptr) {}

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd *pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_nIDHelp(0), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {}

INT_PTR CDialog::DoModal() {
    // the common controls a template may hold, registered as the library does before any dialog
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_UPDOWN_CLASS};
    ::InitCommonControlsEx(&controls);
    HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    INT_PTR result = ::DialogBoxParamW(AfxGetResourceHandle(), m_lpszTemplateName, owner, &DialogProc,
                                       reinterpret_cast<LPARAM>(this));
    Detach();
    // the controls bound by DDX_Control went with the dialog
    HandleMap::instance().forget_destroyed();
    return result;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
