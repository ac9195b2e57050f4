// Dialog data exchange: controls to members when saving, members to controls otherwise.
#include "framework.h"

CDataExchange::CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_hWndLastControl(nullptr),
      m_bEditLastControl(FALSE), m_bFailed(FALSE) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    // Records the control that a later Fail focuses. The edit flag is reset here so that only
    // PrepareEditCtrl's controls get their text selected.
    m_hWndLastControl = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), nIDC);
    m_bEditLastControl = FALSE;
    return m_hWndLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND control = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail() {
    // Only the first failure acts. Later DDX and DDV calls see HasFailed and skip, so one bad
    // field stops the rest of the exchange.
    if (m_bFailed) return;
    m_bFailed = TRUE;
    // Focus moves only when saving, because only then was a control's value rejected.
    if (!m_bSaveAndValidate || !m_hWndLastControl) return;
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
}

void CDataExchange::Fail(LPCWSTR lpszMessage) {
    // The message box comes before Fail, so the focus and selection are set after the user closes
    // it.
    if (m_bFailed) return;
    ::MessageBoxW(m_pDlgWnd->GetSafeHwnd(), lpszMessage, AfxGetAppName(), MB_OK);
    Fail();
}

BOOL CDataExchange::HasFailed() const { return m_bFailed; }

void AFXAPI DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl) {
    // An object that already wraps a window is left alone, so an exchange repeated after
    // OnInitDialog does not attach again.
    if (pDX->HasFailed() || rControl.m_hWnd) return;
    if (HWND control = pDX->PrepareCtrl(nIDC)) rControl.Attach(control);
}

void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, int &value) {
    if (pDX->HasFailed()) return;
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        CString text;
        text.Format(L"%d", value);
        ::SetWindowTextW(control, text);
        return;
    }
    CString text;
    CWnd::FromHandle(control)->GetWindowText(text);
    // " 42 " gives 42; "4x" or "3000000000" gives nullopt, and the member is left unchanged.
    std::optional<int> parsed = ce::mfc::parse_int_text(ce::mfc::wide_view(text));
    if (!parsed) {
        pDX->Fail(ce::mfc::wide_ptr(ce::mfc::not_an_integer_message()));
        return;
    }
    value = *parsed;
}

void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, CString &value) {
    if (pDX->HasFailed()) return;
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        CWnd::FromHandle(control)->GetWindowText(value);
    } else {
        ::SetWindowTextW(control, value);
    }
}

void AFXAPI DDV_MinMaxInt(CDataExchange *pDX, int value, int minVal, int maxVal) {
    if (pDX->HasFailed() || !pDX->m_bSaveAndValidate) return;
    // The range message gets the limits in place of %1 and %2.
    if (value < minVal || value > maxVal) pDX->Fail(ce::mfc::wide_ptr(ce::mfc::out_of_range_message(minVal, maxVal)));
}
