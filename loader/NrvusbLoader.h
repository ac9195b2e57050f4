/* The driver loader's application object. */
#ifndef NRVUSBLOADER_H
#define NRVUSBLOADER_H

#include <afxwin.h>

#include "resource.h"

class CLoaderApp : public CWinApp {
public:
    CLoaderApp();

    virtual BOOL InitInstance();
};

#endif
