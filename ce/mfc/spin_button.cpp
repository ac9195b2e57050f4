// The up-down control's class.
#include "afxcmn.h"

CSpinButtonCtrl::CSpinButtonCtrl() {}

CSpinButtonCtrl::~CSpinButtonCtrl() {}

void CSpinButtonCtrl::SetRange(short nLower, short nUpper) {
    ::SendMessageW(m_hWnd, UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower));
}

void CSpinButtonCtrl::GetRange(int &lower, int &upper) const {
    LRESULT range = ::SendMessageW(m_hWnd, UDM_GETRANGE, 0, 0);
    // The reply is packed the same way; casting each half to short restores negative limits, so
    // 0xFFFF becomes -1.
    lower = static_cast<short>(HIWORD(range));
    upper = static_cast<short>(LOWORD(range));
}

int CSpinButtonCtrl::SetPos(int nPos) {
    // Returns the previous position from the low word, sign-extended.
    return static_cast<short>(LOWORD(::SendMessageW(m_hWnd, UDM_SETPOS, 0, MAKELPARAM(nPos, 0))));
}

int CSpinButtonCtrl::GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, UDM_GETPOS, 0, 0)); }
