/* The class library of the dialog programs: the application object, windows over handles,
   modal dialogs from templates, message maps, dialog data exchange and CString. Valid C++03, as
   the programs that include it are. */
#ifndef CE_AFXWIN_H
#define CE_AFXWIN_H

#include <stdarg.h>

#include <vector>

#include <windows.h>
#include <afxres.h>

/* Window icons, as WM_SETICON names them. */
#ifndef WM_SETICON
#define WM_SETICON 0x0080
#endif
#ifndef ICON_SMALL
#define ICON_SMALL 0
#endif
#ifndef ICON_BIG
#define ICON_BIG 1
#endif

#define afx_msg
#define AFXAPI

/* Checks of the library's debug builds; the device's programs are release builds. */
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))

class CCmdTarget;
class CWnd;
class CDialog;
class CDataExchange;
class CWinApp;

/* ---- CString: UTF-16 text, always terminated ---- */
class CString {
public:
    CString();
    CString(const CString &other);
    CString(LPCWSTR psz);
    CString(WCHAR ch, int nRepeat = 1);
    CString(LPCWSTR pch, int nLength);

    CString &operator=(const CString &other);
    CString &operator=(LPCWSTR psz);
    CString &operator=(WCHAR ch);
    CString &operator+=(const CString &other);
    CString &operator+=(LPCWSTR psz);
    CString &operator+=(WCHAR ch);

    int GetLength() const;
    BOOL IsEmpty() const;
    void Empty();
    WCHAR GetAt(int nIndex) const;
    WCHAR operator[](int nIndex) const;
    void SetAt(int nIndex, WCHAR ch);
    operator LPCWSTR() const;

    int Compare(LPCWSTR psz) const;
    int CompareNoCase(LPCWSTR psz) const;

    /* printf-style: %d %i %u %x %X %c %s (wide) %% with flags, width and precision. */
    void Format(LPCWSTR pszFormat, ...);
    void FormatV(LPCWSTR pszFormat, va_list args);
    /* The string nID of the program's string table; FALSE (and the text unchanged) when absent. */
    BOOL LoadString(UINT nID);

    /* Room for nMinBufLength characters and a terminator; ReleaseBuffer(-1) measures up to the
       terminator written into it. */
    LPWSTR GetBuffer(int nMinBufLength);
    LPWSTR GetBuffer();
    void ReleaseBuffer(int nNewLength = -1);

private:
    void Assign(LPCWSTR pch, int nLength);
    void Append(LPCWSTR pch, int nLength);

    std::vector<WCHAR> m_text;
};

CString operator+(const CString &a, const CString &b);
CString operator+(const CString &a, LPCWSTR b);
CString operator+(LPCWSTR a, const CString &b);
CString operator+(const CString &a, WCHAR b);
CString operator+(WCHAR a, const CString &b);
bool operator==(const CString &a, const CString &b);
bool operator==(const CString &a, LPCWSTR b);
bool operator==(LPCWSTR a, const CString &b);
bool operator!=(const CString &a, const CString &b);
bool operator!=(const CString &a, LPCWSTR b);
bool operator!=(LPCWSTR a, const CString &b);
bool operator<(const CString &a, const CString &b);

/* ---- message maps ---- */
typedef void (CCmdTarget::*AFX_PMSG)(void);
typedef void (CWnd::*AFX_PMSG_WL)(UINT, LPARAM);

/* How a handler is called. */
enum AfxSig {
    AfxSig_end = 0,
    AfxSig_vv,  /* void (void): commands */
    AfxSig_vwl  /* void (UINT, LPARAM): WM_SYSCOMMAND */
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT_PTR nSig;
    AFX_PMSG pfn;     /* AfxSig_vv */
    AFX_PMSG_WL pfnWL; /* AfxSig_vwl */
};

struct AFX_MSGMAP {
    const AFX_MSGMAP *(*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY *lpEntries;
};

#define DECLARE_MESSAGE_MAP()                              \
protected:                                                 \
    static const AFX_MSGMAP *PASCAL GetThisMessageMap();   \
    virtual const AFX_MSGMAP *GetMessageMap() const;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
    const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); }       \
    const AFX_MSGMAP *PASCAL theClass::GetThisMessageMap()                                  \
    {                                                                                       \
        typedef theClass ThisClass;                                                         \
        typedef baseClass TheBaseClass;                                                     \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                   \
            { 0, 0, 0, 0, AfxSig_end, 0, 0 }                                                \
        };                                                                                  \
        static const AFX_MSGMAP messageMap = { &TheBaseClass::GetThisMessageMap, &_messageEntries[0] }; \
        (void)sizeof(ThisClass); /* a map may have no entries */                            \
        return &messageMap;                                                                 \
    }

#define ON_COMMAND(id, memberFxn) \
    { WM_COMMAND, 0, (WORD)(id), (WORD)(id), AfxSig_vv, \
      static_cast<AFX_PMSG>(static_cast<void (CCmdTarget::*)(void)>(&ThisClass::memberFxn)), 0 },

#define ON_BN_CLICKED(id, memberFxn) \
    { WM_COMMAND, BN_CLICKED, (WORD)(id), (WORD)(id), AfxSig_vv, \
      static_cast<AFX_PMSG>(static_cast<void (CCmdTarget::*)(void)>(&ThisClass::memberFxn)), 0 },

#define ON_WM_SYSCOMMAND() \
    { WM_SYSCOMMAND, 0, 0, 0, AfxSig_vwl, 0, static_cast<AFX_PMSG_WL>(&ThisClass::OnSysCommand) },

/* ---- command targets and windows ---- */
class CCmdTarget {
public:
    CCmdTarget();
    virtual ~CCmdTarget();

    /* The handler the maps of this object's class and its bases give for a command, called;
       FALSE when none does. */
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    static const AFX_MSGMAP *PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP *GetMessageMap() const;
    /* The first entry for the message (and, for WM_COMMAND, the code and id) in the maps. */
    const AFX_MSGMAP_ENTRY *FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

private:
    CCmdTarget(const CCmdTarget &);
    CCmdTarget &operator=(const CCmdTarget &);
};

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd;

    CWnd();
    virtual ~CWnd();

    /* The object that stands for a window: the one attached to it, else one the library keeps
       for the life of the process. NULL for NULL. */
    static CWnd *FromHandle(HWND hWnd);
    /* The object attached to a window, or NULL. */
    static CWnd *FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();

    HWND GetSafeHwnd() const;
    operator HWND() const;

    CWnd *GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd *GetParent() const;
    void SetWindowText(LPCWSTR lpszString);
    int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString &rString) const;
    int GetWindowTextLength() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int nCmdShow);
    CWnd *SetFocus();
    static CWnd *GetFocus();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    /* Centres on pAlternateOwner, else on the owner, else in the screen's work area. */
    void CenterWindow(CWnd *pAlternateOwner = NULL);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    /* A NULL caption is the application's name. */
    int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption = NULL, UINT nType = MB_OK);

    /* Runs DoDataExchange: towards the members when saving, towards the controls otherwise.
       FALSE when a saving exchange failed (its message has been shown). */
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    /* Routes a window message through the message maps; FALSE when no entry handles it. */
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);

protected:
    virtual void DoDataExchange(CDataExchange *pDX);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    /* The default handling of the message being routed. */
    LRESULT Default();

    DECLARE_MESSAGE_MAP()
};

/* ---- modal dialogs ---- */
class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = NULL);
    explicit CDialog(LPCWSTR lpszTemplateName, CWnd *pParentWnd = NULL);
    virtual ~CDialog();

    /* Runs the dialog of the template in the program's resources; its result, IDOK or IDCANCEL
       from the base handlers, or the window system's when a quit message ended it. */
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);

protected:
    virtual void OnOK();
    virtual void OnCancel();

    LPCWSTR m_lpszTemplateName;
    UINT m_nIDHelp;
    CWnd *m_pParentWnd;

    DECLARE_MESSAGE_MAP()
};

/* ---- dialog data exchange ---- */
class CDataExchange {
public:
    BOOL m_bSaveAndValidate;
    CWnd *m_pDlgWnd;
    HWND m_hWndLastControl;
    BOOL m_bEditLastControl;

    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate);

    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    /* Ends the exchange as failed: the focus goes back to the last control prepared (an edit
       has its text selected), and the exchange routines that follow do nothing. */
    void Fail();
    /* Fail() after a message box with the text, OK only, the application's name as caption. */
    void Fail(LPCWSTR lpszMessage);
    BOOL HasFailed() const;

private:
    BOOL m_bFailed;
};

void AFXAPI DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);
/* Saving: optional blanks, an optional sign, decimal digits, optional blanks, within 32 bits;
   anything else fails with the string AFX_IDP_PARSE_INT. */
void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, int &value);
void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, CString &value);
/* Saving: a value outside minVal..maxVal fails with AFX_IDP_PARSE_INT_RANGE, the limits in
   place of %1 and %2. */
void AFXAPI DDV_MinMaxInt(CDataExchange *pDX, int value, int minVal, int maxVal);

/* ---- the application ---- */
class CWinThread : public CCmdTarget {
public:
    CWnd *m_pMainWnd;

    CWinThread();
    virtual BOOL InitInstance();
    /* The message loop, until WM_QUIT; then ExitInstance. */
    virtual int Run();
    virtual int ExitInstance();

protected:
    int m_nExitCode;
};

/* One global object of a class derived from this is the program; the library's WinMain finds it. */
class CWinApp : public CWinThread {
public:
    explicit CWinApp(LPCWSTR lpszAppName = NULL);
    virtual ~CWinApp();

    /* The constructor's name, else the program's file name without extension. */
    LPCWSTR m_pszAppName;
    HINSTANCE m_hInstance;
    LPWSTR m_lpCmdLine;
    int m_nCmdShow;

    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCWSTR lpszResourceName) const;

private:
    CString m_strAppName;
};

CWinApp *AFXAPI AfxGetApp();
CWnd *AFXAPI AfxGetMainWnd();
LPCWSTR AFXAPI AfxGetAppName();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
/* Owned by the main window; the application's name as caption. */
int AFXAPI AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

#endif
