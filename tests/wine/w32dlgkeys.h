/* Ids of w32dlgkeys.rc. */
#define IDD_KEYS 300
/* The first dialog's controls take the ids from 301 to 312, each one above the last. */
#define IDC_K_NAME 301
#define IDC_K_EDIT 302
#define IDC_K_APPLY 303
#define IDC_K_KEEP 304
#define IDC_K_HIDDEN 305
#define IDC_K_OFF 306
#define IDC_K_G1 307
#define IDC_K_G2 308
#define IDC_K_G3 309
#define IDC_K_OTHER 310
#define IDC_K_NUMBER 311
#define IDC_K_SPIN 312
/* The second dialog's template and its two controls start a new run at 320. */
#define IDD_KEYS2 320
#define IDC_K2_EDIT 321
#define IDC_K2_GO 322
