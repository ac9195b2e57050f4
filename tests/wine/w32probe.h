/* Ids of w32probe.rc. */
#define IDD_PROBE 200
#define IDC_PROBE_TEXT 201
#define IDC_PROBE_EDIT 202
#define IDC_PROBE_SPIN 203
#define IDC_PROBE_NUMBER 204
