/* An ANSI host (A functions, no UNICODE) for code_page_hosts.py: what the
   system makes of code page bytes in this process. One line per answer,
   bytes and UTF-16 units in hexadecimal:

     acp IMPORTED SYSTEM   GetACP through the host's import, then the
                           system's own (found in kernel32's export table)
     oemcp N               GetOEMCP
     arg XX...             the bytes of a NAME in GetCommandLineA, split
                           by the host itself (a line for each NAME, in
                           order: the last is the command line's last)
     file XX...            FindFirstFileA's name of the file that CreateFileA
                           made of those bytes in FOLDER ("file error N"
                           where it failed), a line for each NAME
     comctl32 A.B.C        DllGetVersion of the common controls that the
                           host's import of InitCommonControlsEx loaded
     comctl32.file PATH    that module's file: a side-by-side one where the
                           process's manifest asked for version 6
     window|static|edit UUUU...
                           GetWindowTextW after SetWindowTextA of "\xC2bols"
                           (code page 1257's "Ābols"): a top-level window,
                           a STATIC and an EDIT control
     dialog.edit|dialog.static UUUU...
                           GetDlgItemTextW after SetDlgItemTextA of the same
                           bytes, in a modeless dialog of the host's resource
     mb XX UUUU            the system's MultiByteToWideChar(CP_ACP) of the
                           byte XX, for 0x80 to 0xFF ("mb XX error N")
     done

   usage: ansi_host.exe [--no-window] [--out FILE] FOLDER NAME...
   --no-window leaves the windows out (their lines too), for a process
   with no display; --out writes the lines to FILE, for a process whose
   standard output goes nowhere (one that ShellExecuteEx started). The
   options and FOLDER are ASCII. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include "ansi_host.h"
#include "reach_exports.h"

typedef UINT(WINAPI *NoArgs)(void);
typedef int(WINAPI *ToWide)(UINT, DWORD, LPCSTR, int, LPWSTR, int);

static const char kApple[] = "\xC2"
                             "bols";

static void Bytes(const char *key, const char *s) {
  printf("%s", key);
  for (; *s; ++s) printf(" %02x", (unsigned)(unsigned char)*s);
  printf("\n");
}

static void Units(const char *key, const WCHAR *s, int n) {
  int i;
  printf("%s", key);
  for (i = 0; i < n; ++i) printf(" %04x", (unsigned)s[i]);
  printf("\n");
}

/* The arguments of a command line as the C runtime splits it, quotes
   taken out (no backslash rules: the test's arguments hold no quote), each
   ended in place in a copy of the line; the first is the program. Code
   page bytes from 0x80 are never a space or a quote. */
static char line_copy[8192];
static char *arguments[64];

static int Split(const char *line) {
  char *to = line_copy, *const end = line_copy + sizeof line_copy - 1;
  int count = 0;
  while (*line && count < 64 && to < end) {
    int quoted = 0;
    while (*line == ' ' || *line == '\t') ++line;
    if (!*line) break;
    arguments[count++] = to;
    for (; *line && (quoted || (*line != ' ' && *line != '\t')); ++line) {
      if (*line == '"') {
        quoted = !quoted;
      } else if (to < end) {
        *to++ = *line;
      }
    }
    *to++ = 0;
  }
  return count;
}

static void File(const char *folder, const char *name) {
  char path[MAX_PATH];
  WIN32_FIND_DATAA found;
  HANDLE h;
  if (strlen(folder) + strlen(name) + 2 > sizeof path) {
    printf("file error too long\n");
    return;
  }
  sprintf(path, "%s\\%s", folder, name);
  h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    printf("file error %lu\n", (unsigned long)GetLastError());
    return;
  }
  CloseHandle(h);
  h = FindFirstFileA(path, &found);
  if (h == INVALID_HANDLE_VALUE) {
    printf("file error %lu\n", (unsigned long)GetLastError());
    return;
  }
  FindClose(h);
  Bytes("file", found.cFileName);
}

static void CommonControls(void) {
  INITCOMMONCONTROLSEX init;
  HMODULE module = NULL;
  DLLGETVERSIONPROC get;
  BOOL(WINAPI * init_fn)(const INITCOMMONCONTROLSEX *) = InitCommonControlsEx;
  LPCSTR in_module;
  FARPROC at;
  DLLVERSIONINFO version;
  char file[MAX_PATH];
  init.dwSize = sizeof init;
  init.dwICC = ICC_STANDARD_CLASSES;
  init_fn(&init);
  /* The module that the import slot points into, whichever one the
     process's activation context chose. */
  memcpy(&in_module, &init_fn, sizeof in_module);
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          in_module, &module) ||
      !(at = GetProcAddress(module, "DllGetVersion"))) {
    printf("comctl32 none\n");
    return;
  }
  memcpy(&get, &at, sizeof get);
  memset(&version, 0, sizeof version);
  version.cbSize = sizeof version;
  if (get(&version) != S_OK) {
    printf("comctl32 none\n");
    return;
  }
  printf("comctl32 %lu.%lu.%lu\n", (unsigned long)version.dwMajorVersion, (unsigned long)version.dwMinorVersion,
         (unsigned long)version.dwBuildNumber);
  if (GetModuleFileNameA(module, file, sizeof file)) printf("comctl32.file %s\n", file);
}

static void WindowText(const char *key, HWND window) {
  WCHAR text[64];
  if (!window) {
    printf("%s error %lu\n", key, (unsigned long)GetLastError());
    return;
  }
  SetWindowTextA(window, kApple);
  Units(key, text, GetWindowTextW(window, text, 64));
}

static void DialogText(const char *key, HWND dialog, int item) {
  WCHAR text[64];
  SetDlgItemTextA(dialog, item, kApple);
  Units(key, text, (int)GetDlgItemTextW(dialog, item, text, 64));
}

static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  (void)dialog;
  (void)w;
  (void)l;
  return message == WM_INITDIALOG;
}

static void Windows(void) {
  HINSTANCE self = GetModuleHandleA(NULL);
  WNDCLASSA wc;
  HWND top, dialog;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = self;
  wc.lpszClassName = "AnsiHostWindow";
  RegisterClassA(&wc);
  top = CreateWindowA("AnsiHostWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL, self, NULL);
  WindowText("window", top);
  WindowText("static", CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 100, 20, top, NULL, self, NULL));
  WindowText("edit", CreateWindowA("EDIT", "", WS_CHILD, 0, 20, 100, 20, top, NULL, self, NULL));
  dialog = CreateDialogA(self, MAKEINTRESOURCEA(ANSI_HOST_DIALOG), NULL, DialogProc);
  if (dialog) {
    DialogText("dialog.edit", dialog, ANSI_HOST_EDIT);
    DialogText("dialog.static", dialog, ANSI_HOST_STATIC);
    DestroyWindow(dialog);
  } else {
    printf("dialog error %lu\n", (unsigned long)GetLastError());
  }
  if (top) DestroyWindow(top);
}

static void SystemConversion(void) {
  void *found = Exported("kernel32.dll", "MultiByteToWideChar");
  ToWide to_wide;
  int b;
  memcpy(&to_wide, &found, sizeof to_wide);
  for (b = 0x80; b <= 0xFF; ++b) {
    const char in = (char)b;
    WCHAR unit = 0;
    if (to_wide(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, &unit, 1) == 1) {
      printf("mb %02x %04x\n", (unsigned)b, (unsigned)unit);
    } else {
      printf("mb %02x error %lu\n", (unsigned)b, (unsigned long)GetLastError());
    }
  }
}

int main(void) {
  const int count = Split(GetCommandLineA());
  void *found = Exported("kernel32.dll", "GetACP");
  NoArgs system_acp;
  int windows = 1, at = 1, i;
  for (; at < count && strncmp(arguments[at], "--", 2) == 0; ++at) {
    if (strcmp(arguments[at], "--no-window") == 0) {
      windows = 0;
    } else if (strcmp(arguments[at], "--out") == 0 && at + 1 < count) {
      if (!freopen(arguments[++at], "w", stdout)) return 3;
    } else {
      break;
    }
  }
  if (count - at < 2) {
    fprintf(stderr, "usage: ansi_host.exe [--no-window] [--out FILE] FOLDER NAME...\n");
    return 2;
  }
  memcpy(&system_acp, &found, sizeof system_acp);
  printf("acp %u %u\n", GetACP(), system_acp());
  printf("oemcp %u\n", GetOEMCP());
  for (i = at + 1; i < count; ++i) Bytes("arg", arguments[i]);
  for (i = at + 1; i < count; ++i) File(arguments[at], arguments[i]);
  CommonControls();
  if (windows) Windows();
  SystemConversion();
  printf("done\n");
  return 0;
}
