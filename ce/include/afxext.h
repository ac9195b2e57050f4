/* The class library's extensions; the dialog programs need nothing beyond afxwin.h. */
#ifndef CE_AFXEXT_H
#define CE_AFXEXT_H

#include <afxwin.h>

#endif
