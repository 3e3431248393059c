/* The child of the hand-over test: it loads the reach DLL named by its
   argument, which takes whatever plan was handed to this process, then
   asks GetUserDefaultLangID through its own import. Its exit code is the
   answer's primary language: 0x26 where a plan routed the import to
   mirelo.dll, the system's otherwise. */
#include <windows.h>

int main(int argc, char **argv) {
  if (argc < 2 || !LoadLibraryA(argv[1])) return 1;
  return GetUserDefaultLangID() & 0x3FF;
}
