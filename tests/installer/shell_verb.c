/* Invokes a verb on a file through the shell, as Explorer does when the
   verb is chosen on the file's menu: ShellExecuteExW with the verb's key
   name and the class key that holds it, in FOLDER. The shell reads the
   verb's command there, puts the file in for "%1" and starts it; this
   waits for that process and prints its exit code.

   The class key is named (HKCU\CLASS_KEY) because Wine's HKEY_CLASSES_ROOT
   is the machine's classes alone, without the user's that Windows merges
   into it, and because Wine starts an .exe itself whatever the verb.

   usage: shell_verb.exe CLASS_KEY VERB FILE FOLDER */
#include <stdio.h>
#include <windows.h>
#include <shellapi.h>

int wmain(int argc, wchar_t **argv) {
  SHELLEXECUTEINFOW info;
  HKEY key;
  DWORD code = 0;
  LONG opened;
  if (argc != 5) {
    fprintf(stderr, "usage: shell_verb.exe CLASS_KEY VERB FILE FOLDER\n");
    return 2;
  }
  opened = RegOpenKeyExW(HKEY_CURRENT_USER, argv[1], 0, KEY_READ, &key);
  if (opened != ERROR_SUCCESS) {
    fprintf(stderr, "shell_verb: HKCU\\%ls: error %ld\n", argv[1], (long)opened);
    return 1;
  }
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_CLASSKEY | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hkeyClass = key;
  info.lpVerb = argv[2];
  info.lpFile = argv[3];
  info.lpDirectory = argv[4];
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    fprintf(stderr, "shell_verb: %ls on %ls: error %lu\n", argv[2], argv[3], (unsigned long)GetLastError());
    return 1;
  }
  RegCloseKey(key);
  if (info.hProcess == NULL) {
    fprintf(stderr, "shell_verb: %ls on %ls started no process\n", argv[2], argv[3]);
    return 1;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  printf("%lu\n", (unsigned long)code);
  return 0;
}
