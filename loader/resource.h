/* Resource ids of NrvusbLoader. */
#define IDD_LOADER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_BANNER 129
#define IDC_LOAD 1000
#define IDC_UNLOAD 1001
#define IDC_CALIBRATE 1004
