/* NrvusbCalib: the globals and routines its parts share. Valid C++03. */
#ifndef NRV_CALIB_H
#define NRV_CALIB_H

#include <windows.h>

#include "calibmsg.h"
#include "platform.h"
#include "calibworker.h"

/* Start-up (NrvusbCalib.cpp) */
extern HINSTANCE g_hInst;
extern RECT g_rcScreen;
extern RECT g_rcTargets;
extern HANDLE g_hThread;
extern LONG g_bFirstPaint;
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);

/* Drawing (calibscreen.cpp) */
extern HDC g_hdcBack;
extern HDC g_hdcTarget;
extern RECT g_rcText;
BOOL InitScreen(HWND hWnd);
void DrawTarget(HDC hdc, UINT uCode);

/* Window and dialog (calibwnd.cpp) */
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
int MyMsgBox(LPCWSTR pszText, LPCWSTR pszCaption);
BOOL CALLBACK MyMsgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

#endif
