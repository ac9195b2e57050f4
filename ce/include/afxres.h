/* Resource ids of the MFC framework's own resources (ce/mfc/res/afxres.rc). A program's
   resource script includes it, and with it the resource compiler's constants. */
#ifndef CE_AFXRES_H
#define CE_AFXRES_H

#ifdef RC_INVOKED
#include <winres.h>
#endif

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

/* Messages of dialog data validation. */
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_INT_RANGE 0xF112

#endif
