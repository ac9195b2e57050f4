/* The settings program's application object. */
#ifndef NRVUSBCPL_H
#define NRVUSBCPL_H

#include <afxwin.h>

#include "resource.h"

class CSettingsApp : public CWinApp {
public:
    CSettingsApp();

    virtual BOOL InitInstance();
};

#endif
