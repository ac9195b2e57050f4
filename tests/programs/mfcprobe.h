/* Ids of mfcprobe.rc. */
#define IDD_PROBE 102
#define IDC_LOAD 1001
#define IDC_DELAY 1006
#define IDC_DELAY_SPIN 1008
