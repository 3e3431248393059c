/* The public header after the system's own. */
#include <windows.h>
#include "mirelo.h"
int check(void) { return GetANSICharset() == 186 && GetUserDefaultLangID() == 0x0426; }
