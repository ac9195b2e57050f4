/* Resource ids of NrvusbCalib. */
#define IDD_MYMSG 104
#define IDC_MSG_TEXT 1001
#define IDI_CALIB 130
