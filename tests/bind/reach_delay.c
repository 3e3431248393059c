/* A host for `mirelo run` whose user32 import is delay-loaded: lld-link's
   delay-import table and the C runtime's delay helper, which loads
   user32.dll and finds CharLowerA through GetProcAddress on its first call.
   Prints "delay.CharLowerA answer | system", the system's answer from
   user32's export table in the same process. */
#include <stdio.h>
#include <windows.h>

#include "reach_exports.h"

typedef char *(__stdcall *CaseFn)(char *);

int main(void) {
  char lower[2] = {(char)0xA8, 0}, sys_lower[2] = {(char)0xA8, 0};
  CaseFn system_lower;
  CharLowerA(lower); /* the first call: the helper resolves the slot */
  system_lower = (CaseFn)Exported("user32.dll", "CharLowerA");
  if (!system_lower) return 2;
  system_lower(sys_lower);
  printf("delay.CharLowerA %d | %d\n", (unsigned char)lower[0], (unsigned char)sys_lower[0]);
  return 0;
}
