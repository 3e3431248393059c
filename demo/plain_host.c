/* A plain host, built as an ordinary kernel32/user32 client: it knows
   nothing of mirelo.dll. The demo runs it under Wine as built and again
   after `mirelo bind`, side by side. */
#include <stdio.h>
#include <windows.h>

/* Code page 1257 bytes to UTF-8 for the terminal. */
static void PutText(const char *label, const char *text) {
  WCHAR wide[128];
  char utf8[384];
  int n = MultiByteToWideChar(1257, 0, text, -1, wide, 128);
  int m = 0, i;
  for (i = 0; i < n - 1 && m < (int)sizeof utf8 - 4; ++i) {
    unsigned c = wide[i];
    if (c < 0x80) {
      utf8[m++] = (char)c;
    } else if (c < 0x800) {
      utf8[m++] = (char)(0xC0 | (c >> 6));
      utf8[m++] = (char)(0x80 | (c & 0x3F));
    } else {
      utf8[m++] = (char)(0xE0 | (c >> 12));
      utf8[m++] = (char)(0x80 | ((c >> 6) & 0x3F));
      utf8[m++] = (char)(0x80 | (c & 0x3F));
    }
  }
  utf8[m] = 0;
  printf("%-14s %s\n", label, n > 0 ? utf8 : "(no answer)");
}

int main(void) {
  /* Apinis, Ābols, Bērziņš, Zars, in code page 1257 */
  const char *names[4] = {"Zars", "\xC2" "bols", "B\xE7" "rzi\xF2\xF0", "Apinis"};
  char value[64], line[128];
  int i, j;

  printf("%-14s 0x%04X\n", "language", (unsigned)GetUserDefaultLangID());
  if (GetLocaleInfoA(0x0426, LOCALE_SSHORTDATE, value, sizeof value) > 0) PutText("short date", value);
  if (GetLocaleInfoA(0x0426, LOCALE_SDECIMAL, value, sizeof value) > 0) PutText("decimal", value);
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, value, sizeof value) > 0)
    PutText("user language", value);
  else
    PutText("user language", "(refused)");

  /* Insertion sort with the system's collation. */
  for (i = 1; i < 4; ++i)
    for (j = i; j > 0 && CompareStringA(0x0426, 0, names[j - 1], -1, names[j], -1) == CSTR_GREATER_THAN; --j) {
      const char *t = names[j];
      names[j] = names[j - 1];
      names[j - 1] = t;
    }
  snprintf(line, sizeof line, "%s %s %s %s", names[0], names[1], names[2], names[3]);
  PutText("sorted", line);
  printf("%-14s %u\n", "ANSI code page", GetACP());
  return 0;
}
