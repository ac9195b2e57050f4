/* Drawing: device contexts, pens, brushes, bitmaps, fonts and text, system colours. */
#ifndef CE_WINGDI_H
#define CE_WINGDI_H

/* A resource script sees none of this: winres.h gives it the constants it needs. */
#ifndef RC_INVOKED

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Colours: a COLORREF is 0x00BBGGRR. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
/* Each takes one byte of a COLORREF: RGB(0x12, 0x34, 0x56) is 0x00563412, from which GetRValue
   gives 0x12 and GetBValue 0x56. */
#define GetRValue(rgb) ((BYTE)((rgb) & 0xff))
#define GetGValue(rgb) ((BYTE)(((rgb) >> 8) & 0xff))
#define GetBValue(rgb) ((BYTE)(((rgb) >> 16) & 0xff))
/* RGB never sets a bit above 0x00FFFFFF, so no colour it builds equals CLR_INVALID, which GetPixel
   and SetPixel give on failure. */
#define CLR_INVALID 0xFFFFFFFFu

/* Object types (GetObjectType, GetCurrentObject). */
#define OBJ_PEN 1
/* OBJ_MEMDC sets a memory device context apart from a window's OBJ_DC. */
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

/* Stock objects. */
#define WHITE_BRUSH 0
/* Indices for GetStockObject; the numbering jumps after 8, so the indices cannot be walked as one
   range. */
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
/* HOLLOW_BRUSH is the same index as NULL_BRUSH, and BS_HOLLOW the same style as BS_NULL. */
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

/* Pens and brushes. */
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

/* Only lopnWidth.x gives the pen's width; lopnWidth is not a width and height pair. */
typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    LONG lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

/* bmWidthBytes counts bytes per scan line, so each row starts bmWidthBytes after the one before
   it. */
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

/* Background modes. */
#define TRANSPARENT 1
/* Chosen with SetBkMode: TRANSPARENT leaves what lies under text, OPAQUE fills it with the
   SetBkColor colour. */
#define OPAQUE 2

/* Raster operations of BitBlt and PatBlt. */
#define SRCCOPY 0x00CC0020u
/* Whole raster-operation codes for the rop argument, each passed as given. */
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u
#define PATCOPY 0x00F00021u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

/* Fonts. */
#define LF_FACESIZE 32
/* Weights for lfWeight run from 100 to 900 in steps of 100; FW_DONTCARE leaves the choice to the
   font mapper, and FW_REGULAR equals FW_NORMAL. */
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
/* ANSI_CHARSET is 0 and DEFAULT_CHARSET 1, so a zeroed LOGFONTW asks for ANSI_CHARSET, not the
   default. */
#define DEFAULT_CHARSET 1
#define ANSI_CHARSET 0
#define GB2312_CHARSET 134
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
/* Pitch and family share lfPitchAndFamily, pitch in the low two bits and family in the high
   nibble: VARIABLE_PITCH | FF_SWISS is 0x22. */
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_SWISS 0x20

/* A negative lfHeight asks for the character height, a positive one for the cell height;
   lfFaceName holds at most 31 characters and the terminator. */
typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;
typedef LPLOGFONTW LPLOGFONT;

/* GetTextMetricsW fills this for the font selected into the context; tmHeight is tmAscent +
   tmDescent, and tmExternalLeading is space to add between lines. */
typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;
typedef LPTEXTMETRICW LPTEXTMETRIC;

/* Text alignment of ExtTextOutW and TextOutW. */
#define TA_NOUPDATECP 0
/* Horizontal and vertical flags combine with |, but TA_CENTER (6) holds TA_RIGHT's bit 2 and
   TA_BASELINE (24) holds TA_BOTTOM's bit 8, so test with (align & TA_CENTER) == TA_RIGHT rather
   than a single &; TA_LEFT and TA_TOP are 0 and show only as the absence of the others. */
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

/* ExtTextOutW options. */
#define ETO_OPAQUE 0x0002
/* ETO_OPAQUE fills lprect with the background colour before the text; ETO_CLIPPED keeps the text
   inside lprect. */
#define ETO_CLIPPED 0x0004

/* DrawTextW formats. */
#define DT_TOP 0x00000000
/* DT_TOP and DT_LEFT are 0, the defaults; DT_VCENTER and DT_BOTTOM take effect only with
   DT_SINGLELINE. */
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
/* With DT_CALCRECT, DrawTextW draws nothing and instead sets lprc's right and bottom to the size
   the text needs. */
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_HIDEPREFIX 0x00100000

/* GetDeviceCaps. */
#define TECHNOLOGY 2
/* DT_RASDISPLAY is a result of TECHNOLOGY and RC_BITBLT a bit of the RASTERCAPS result;
   DT_RASDISPLAY has the same value 1 as the DrawTextW format DT_CENTER, so the two must not be
   mixed up. */
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
/* Dots per inch, for turning points into pixels: lfHeight = -MulDiv(9, GetDeviceCaps(hdc,
   LOGPIXELSY), 72) gives -12 at 96 dots per inch. */
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define DT_RASDISPLAY 1
#define RC_BITBLT 1

/* System colours. On the device each index carries SYS_COLOR_INDEX_FLAG; the calls take an index
   with or without it, and FillRect takes index + 1 in place of a brush. */
#define SYS_COLOR_INDEX_FLAG 0x40000000
/* With the flag, each index is 0x40000000 plus its number: COLOR_WINDOW is 0x40000005, and
   COLOR_WINDOW + 1 passed to FillRect is 0x40000006, cast to HBRUSH. */
#define COLOR_SCROLLBAR (0 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BACKGROUND (1 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVECAPTION (2 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTION (3 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENU (4 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOW (5 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWFRAME (6 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENUTEXT (7 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWTEXT (8 | SYS_COLOR_INDEX_FLAG)
#define COLOR_CAPTIONTEXT (9 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVEBORDER (10 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVEBORDER (11 | SYS_COLOR_INDEX_FLAG)
#define COLOR_APPWORKSPACE (12 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHT (13 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHTTEXT (14 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNFACE (15 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNSHADOW (16 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRAYTEXT (17 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNTEXT (18 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTIONTEXT (19 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNHIGHLIGHT (20 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DDKSHADOW (21 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DLIGHT (22 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOTEXT (23 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOBK (24 | SYS_COLOR_INDEX_FLAG)
#define COLOR_STATIC (25 | SYS_COLOR_INDEX_FLAG)
#define COLOR_STATICTEXT (26 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRADIENTACTIVECAPTION (27 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRADIENTINACTIVECAPTION (28 | SYS_COLOR_INDEX_FLAG)
/* Aliases with the values of the colours they name, so either spelling selects the same colour. */
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

/* Device contexts and objects. */
HDC WINAPI CreateCompatibleDC(HDC hdc);
BOOL WINAPI DeleteDC(HDC hdc);
/* Make the bitmap compatible with the window's context rather than with a new memory context,
   whose default bitmap is one monochrome pixel. */
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, CONST VOID *lpBits);
/* SelectObject returns the object it replaced; keeping it and selecting it back frees the created
   object for DeleteObject. */
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
/* FALSE while the object is selected into a device context; stock objects stay, and TRUE. */
BOOL WINAPI DeleteObject(HGDIOBJ ho);
HGDIOBJ WINAPI GetStockObject(int i);
DWORD WINAPI GetObjectType(HGDIOBJ h);
int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv);
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
int WINAPI GetDeviceCaps(HDC hdc, int index);
/* PS_DASH draws solid. */
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);

/* Drawing. */
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
/* FillRect covers from left and top up to, but not including, right and bottom. */
int WINAPI FillRect(HDC hDC, CONST RECT *lprc, HBRUSH hbr);
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL WINAPI LineTo(HDC hdc, int x, int y);
/* cpt points join into cpt - 1 segments, so three points draw two lines; the current position is
   neither used nor moved. */
BOOL WINAPI Polyline(HDC hdc, CONST POINT *apt, int cpt);
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetTextColor(HDC hdc);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetBkColor(HDC hdc);
int WINAPI SetBkMode(HDC hdc, int mode);
int WINAPI GetBkMode(HDC hdc);
UINT WINAPI SetTextAlign(HDC hdc, UINT align);
UINT WINAPI GetTextAlign(HDC hdc);
DWORD WINAPI GetSysColor(int nIndex);
HBRUSH WINAPI GetSysColorBrush(int nIndex);

/* Fonts and text. */
HFONT WINAPI CreateFontIndirectW(CONST LOGFONTW *lplf);
BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
/* c counts WCHARs, not bytes. */
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
/* lpnFit receives how many characters fit within nMaxExtent; lpnDx, when given, receives for each
   character the extent up to its end. */
BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                  LPINT lpnDx, LPSIZE lpSize);
/* cchText -1 takes lpchText as null-terminated. */
int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
/* lpDx, when not NULL, gives the advance from each character to the next; c counts WCHARs. */
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, CONST RECT *lprect, LPCWSTR lpString, UINT c,
                        CONST INT *lpDx);
BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);

/* The plain names map to the W calls whatever UNICODE says. */
#define GetObject GetObjectW
#define CreateFontIndirect CreateFontIndirectW
#define GetTextMetrics GetTextMetricsW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentExPoint GetTextExtentExPointW
#define DrawText DrawTextW
#define ExtTextOut ExtTextOutW
#define TextOut TextOutW

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif
