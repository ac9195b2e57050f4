/* NrvusbCalib drawing: the back buffer with the prompt, the target image, and their copies. */
#include <string.h>

#include "calib.h"

#define CLR_BLACK RGB(0, 0, 0)
#define CLR_TARGET RGB(255, 128, 64)
#define CLR_PROMPT RGB(32, 32, 255)
// The target image is a 32-pixel square whose centre pixel sits at offset 15 on both axes.
// DrawTarget subtracts TARGET_CENTER so that pixel lands on the target point.
#define TARGET_SIZE 32
#define TARGET_CENTER 15

static const WCHAR c_szPrompt[] = L"请触摸标志区域，要取消，请按ESC键退出。";

// g_hdcBack holds the black screen with the prompt; g_hdcTarget holds the crosshair on black.
HDC g_hdcBack;
HDC g_hdcTarget;
RECT g_rcText;

static int ScreenWidth() { return g_rcScreen.right - g_rcScreen.left; }
static int ScreenHeight() { return g_rcScreen.bottom - g_rcScreen.top; }

static void DrawCrosshair(HDC hdc)
{
    HBRUSH hbrTarget = CreateSolidBrush(CLR_TARGET);
    HPEN hpenTarget = CreatePen(PS_SOLID, 3, CLR_TARGET);
    HGDIOBJ hbrOld = SelectObject(hdc, hbrTarget);
    HGDIOBJ hpenOld = SelectObject(hdc, hpenTarget);

    MoveToEx(hdc, 0, TARGET_CENTER, NULL);
    LineTo(hdc, TARGET_SIZE - 1, TARGET_CENTER);
    MoveToEx(hdc, TARGET_CENTER, 0, NULL);
    LineTo(hdc, TARGET_CENTER, TARGET_SIZE - 1);
    // GDI leaves out the right and bottom edges, so this fills pixels 13 to 17: a 5-pixel square
    // around 15.
    Rectangle(hdc, 13, 13, 18, 18);

    // The old objects go back in before the new ones are deleted, since GDI objects still selected
    // into a DC are not deleted.
    SelectObject(hdc, hbrOld);
    SelectObject(hdc, hpenOld);
    DeleteObject(hpenTarget);
    DeleteObject(hbrTarget);
}

static void DrawPrompt(HWND hWnd)
{
    SetTextColor(g_hdcBack, CLR_PROMPT);
    SetBkMode(g_hdcBack, TRANSPARENT);

    LOGFONTW lf;
    // A zeroed LOGFONT asks for the default height and face. The font stays selected in g_hdcBack.
    memset(&lf, 0, sizeof(lf));
    lf.lfQuality = CLEARTYPE_QUALITY;
    SelectObject(g_hdcBack, CreateFontIndirectW(&lf));

    GetClientRect(hWnd, &g_rcText);
    // Half of the targets' bottom edge: for a height of 1080 the bottom is 810, so the text starts
    // at 405.
    g_rcText.top = g_rcTargets.bottom / 2;
    DrawTextW(g_hdcBack, c_szPrompt, -1, &g_rcText, DT_CENTER);
}

/* FALSE when a drawing surface cannot be made: the screen could not show anything. */
BOOL InitScreen(HWND hWnd)
{
    HDC hdc = GetDC(hWnd);
    g_hdcBack = CreateCompatibleDC(hdc);
    g_hdcTarget = CreateCompatibleDC(hdc);
    HBITMAP hbmBack = CreateCompatibleBitmap(hdc, ScreenWidth(), ScreenHeight());
    HBITMAP hbmTarget = CreateCompatibleBitmap(hdc, TARGET_SIZE, TARGET_SIZE);
    if (!g_hdcBack || !g_hdcTarget || !hbmBack || !hbmTarget) {
        ReleaseDC(hWnd, hdc);
        return FALSE;
    }

    SelectObject(g_hdcBack, CreateSolidBrush(CLR_BLACK));
    SelectObject(g_hdcBack, CreatePen(PS_SOLID, 1, CLR_BLACK));
    // The bitmap must be selected before the fill, or the Rectangle would draw on the DC's default
    // one-pixel bitmap.
    SelectObject(g_hdcBack, hbmBack);
    Rectangle(g_hdcBack, g_rcScreen.left, g_rcScreen.top, g_rcScreen.right, g_rcScreen.bottom);
    BitBlt(hdc, 0, 0, ScreenWidth(), ScreenHeight(), g_hdcBack, 0, 0, SRCCOPY);

    SelectObject(g_hdcTarget, hbmTarget);
    // The crosshair's background is copied from the still-black buffer before the prompt is drawn,
    // so the target image never carries prompt text.
    BitBlt(g_hdcTarget, 0, 0, TARGET_SIZE, TARGET_SIZE, g_hdcBack, 0, 0, SRCCOPY);
    DrawCrosshair(g_hdcTarget);

    DrawPrompt(hWnd);
    BitBlt(hdc, 0, 0, ScreenWidth(), ScreenHeight(), g_hdcBack, 0, 0, SRCCOPY);
    ReleaseDC(hWnd, hdc);
    return TRUE;
}

// Only the four corner codes give a point; TARGET_NONE and any other value return FALSE.
static BOOL TargetPoint(UINT uCode, POINT *ppt)
{
    switch (uCode) {
    case TARGET_TOP_LEFT:
        ppt->x = g_rcTargets.left;
        ppt->y = g_rcTargets.top;
        return TRUE;
    case TARGET_BOTTOM_RIGHT:
        ppt->x = g_rcTargets.right;
        ppt->y = g_rcTargets.bottom;
        return TRUE;
    case TARGET_BOTTOM_LEFT:
        ppt->x = g_rcTargets.left;
        ppt->y = g_rcTargets.bottom;
        return TRUE;
    case TARGET_TOP_RIGHT:
        ppt->x = g_rcTargets.right;
        ppt->y = g_rcTargets.top;
        return TRUE;
    }
    return FALSE;
}

void DrawTarget(HDC hdc, UINT uCode)
{
    // Copying the whole buffer first wipes the previous target, so at most one target is ever
    // shown, and none for TARGET_NONE.
    BitBlt(hdc, 0, 0, ScreenWidth(), ScreenHeight(), g_hdcBack, 0, 0, SRCCOPY);
    POINT pt;
    if (!TargetPoint(uCode, &pt))
        return;
    BitBlt(hdc, pt.x - TARGET_CENTER, pt.y - TARGET_CENTER, TARGET_SIZE, TARGET_SIZE, g_hdcTarget, 0, 0, SRCCOPY);
}
