/* The class library's common controls: the up-down control. Valid C++03. */
#ifndef CE_AFXCMN_H
#define CE_AFXCMN_H

#include <afxwin.h>
#include <commctrl.h>

class CSpinButtonCtrl : public CWnd {
public:
    CSpinButtonCtrl();
    virtual ~CSpinButtonCtrl();

    /* UDM_SETRANGE: the upper limit in the low word, the lower in the high word. */
    void SetRange(short nLower, short nUpper);
    void GetRange(int &lower, int &upper) const;
    /* The previous position. */
    int SetPos(int nPos);
    /* UDM_GETPOS as it comes: the position in the low word, nonzero in the high word when the
       buddy's text is not a number in the range. */
    int GetPos() const;
};

#endif
