/* A legacy-style host bound to mirelo.dll through its import library: it
   asks for a few locale values, sorts names and converts a word, and the
   answers are Latvian whatever the system's settings. */
#include <stdio.h>
#include <stdlib.h>

#include "mirelo.h"

static int by_mirelo(const void* a, const void* b) {
  /* 1, 2, 3 -> -1, 0, 1 */
  return CompareStringA(0x0426, 0, *(const char* const*)a, -1, *(const char* const*)b, -1) - 2;
}

int main(void) {
  char value[64];
  const char* names[] = {"Ozols", "Kalnins", "Berzins", "Apinis", "co-op", "coop"};
  size_t i;
  wchar_t wide[16];

  printf("language id  0x%04X\n", GetUserDefaultLangID());
  GetLocaleInfoA(0x0426, 0x0006 /* LOCALE_SCOUNTRY */, value, sizeof value);
  printf("country      %s\n", value);
  GetLocaleInfoA(0x0426, 0x001F /* LOCALE_SSHORTDATE */, value, sizeof value);
  printf("short date   %s\n", value);

  qsort(names, sizeof names / sizeof names[0], sizeof names[0], by_mirelo);
  printf("sorted      ");
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) printf(" %s", names[i]);
  printf("\n");

  /* "Rīga" in code page 1257: i with macron is the byte 0xEE. */
  if (MultiByteToWideChar(1257, 0, "R\xEEga", -1, wide, 16) != 5 || wide[1] != 0x012B) {
    printf("conversion   WRONG\n");
    return 1;
  }
  printf("conversion   R\\xEEga -> U+%04X U+%04X U+%04X U+%04X\n", (unsigned)wide[0], (unsigned)wide[1],
         (unsigned)wide[2], (unsigned)wide[3]);
  return GetUserDefaultLangID() == 0x0426 ? 0 : 1;
}
