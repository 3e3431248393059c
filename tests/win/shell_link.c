/* Shell links through the shell's own interface (IShellLinkW), for the
   tests of `mirelo shortcut`. Reads a link back and prints what it starts,
   each text as UTF-16 units in hexadecimal: "target", "args", "folder",
   "icon", then "index N". With --start, starts the link as the shell does
   (ShellExecuteExW); with --run, starts what it names (CreateProcessW) and
   exits with its exit code; with --make, writes a link.

   usage: shell_link.exe [--start | --run] LINK.lnk
          shell_link.exe --make LINK.lnk TARGET ARGS FOLDER ICON INDEX */
#include <stdio.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

static void print(const char *what, const wchar_t *text) {
  printf("%s", what);
  for (; *text; ++text) printf(" %04x", (unsigned)*text);
  printf("\n");
}

/* The link started as the shell starts it. Wine's shell gives no handle
   of the process that a link starts: then 0, and the caller waits for what
   the program writes. */
static int start(const wchar_t *link) {
  SHELLEXECUTEINFOW info;
  DWORD code = 0;
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = link;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    printf("ShellExecuteExW failed: %lu\n", (unsigned long)GetLastError());
    return 250;
  }
  if (info.hProcess == NULL) return 0;
  WaitForSingleObject(info.hProcess, INFINITE);
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return (int)code;
}

/* What the link names, started with CreateProcessW: the target, quoted,
   then the arguments as the link holds them, in the link's folder; the
   exit code is the program's. */
static int run(const wchar_t *target, const wchar_t *args, const wchar_t *folder) {
  static wchar_t line[65536];
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  DWORD code = 0;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  _snwprintf(line, sizeof line / sizeof line[0] - 1, L"\"%ls\" %ls", target, args);
  if (!CreateProcessW(target, line, NULL, NULL, FALSE, 0, NULL, folder[0] ? folder : NULL, &si, &pi)) {
    printf("CreateProcessW failed: %lu\n", (unsigned long)GetLastError());
    return 250;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return (int)code;
}

int wmain(int argc, wchar_t **argv) {
  IShellLinkW *link = NULL;
  IPersistFile *file = NULL;
  static wchar_t target[32768], args[32768], folder[32768], icon[32768];
  int index = -1;
  HRESULT hr;
  const wchar_t *path = argc == 8 ? argv[2] : argv[argc - 1];
  if (argc == 3 && wcscmp(argv[1], L"--start") == 0) return start(path);
  const int make = argc == 8 && wcscmp(argv[1], L"--make") == 0;
  if (argc != 2 && !(argc == 3 && wcscmp(argv[1], L"--run") == 0) && !make) return 2;
  CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  hr = CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void **)&link);
  if (SUCCEEDED(hr)) hr = link->lpVtbl->QueryInterface(link, &IID_IPersistFile, (void **)&file);
  if (make) {
    if (SUCCEEDED(hr)) hr = link->lpVtbl->SetPath(link, argv[3]);
    if (SUCCEEDED(hr)) hr = link->lpVtbl->SetArguments(link, argv[4]);
    if (SUCCEEDED(hr)) hr = link->lpVtbl->SetWorkingDirectory(link, argv[5]);
    if (SUCCEEDED(hr)) hr = link->lpVtbl->SetIconLocation(link, argv[6], _wtoi(argv[7]));
    if (SUCCEEDED(hr)) hr = file->lpVtbl->Save(file, argv[2], TRUE);
    printf("made %08lx\n", (unsigned long)hr);
    return FAILED(hr);
  }
  if (SUCCEEDED(hr)) hr = file->lpVtbl->Load(file, path, STGM_READ);
  if (FAILED(hr)) {
    printf("cannot read the link: %08lx\n", (unsigned long)hr);
    return 1;
  }
  link->lpVtbl->GetPath(link, target, 32768, NULL, 0);
  link->lpVtbl->GetArguments(link, args, 32768);
  link->lpVtbl->GetWorkingDirectory(link, folder, 32768);
  link->lpVtbl->GetIconLocation(link, icon, 32768, &index);
  if (argc == 3) return run(target, args, folder);
  print("target", target);
  print("args", args);
  print("folder", folder);
  print("icon", icon);
  printf("index %d\n", index);
  file->lpVtbl->Release(file);
  link->lpVtbl->Release(link);
  CoUninitialize();
  return 0;
}
