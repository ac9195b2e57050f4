/* Ids of dlgprobe.rc. */
#define IDD_MYMSG 104
#define IDD_SETTINGS 102
#define IDB_BANNER 131
#define IDC_MSG_TEXT 1001
#define IDC_CALIBRATE 1002
/* IDC_DELAY is the control read with GetDlgItemInt; IDC_DELAY_SPIN is the up-down set to 0..100. */
#define IDC_DELAY 1006
#define IDC_DELAY_SPIN 1008
#define IDC_STATIC_LABEL 1009
