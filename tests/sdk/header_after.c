/* The public header before the system's own. */
#include "mirelo.h"
#include <windows.h>
int check(void) { return GetANSICharset() == 186 && GetUserDefaultLangID() == 0x0426; }
