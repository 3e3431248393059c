/* Reads back the texts of another program's windows in UTF-16, for
   installer_texts.py: waits for a process whose image is named IMAGE to
   show a top-level window, reads the texts of its top-level windows and
   of all their child windows, then closes it. One line per window, its
   text as UTF-16 units in hexadecimal (SendMessageW's WM_GETTEXT into a
   WCHAR buffer, across the processes):

     top CLASS ID UUUU...     a visible top-level window of the process
     child CLASS ID UUUU...   a window inside it (EnumChildWindows: at any
                              depth), ID its control id in decimal
     ready                    with --hold: the texts are read and the
                              windows still stand; one line on standard
                              input lets them go
     closed HOW CODE          "message" where WM_CLOSE to the top-level
                              window ended the process, "terminated" where
                              TerminateProcess had to; CODE its exit code
     done

   The texts are read once they stand still: two readings a moment apart
   that are the same, with at least one child window that has a text.
   Every wait is bounded; past one, a line "error WHAT" and exit 1.

   usage: window_texts.exe IMAGE [--hold] */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <tlhelp32.h>

enum { kMaxProcesses = 16, kMaxWindows = 256, kMaxText = 1024, kTries = 600, kPauseMs = 100 };

typedef struct {
  int top;
  WCHAR klass[64];
  int id;
  WCHAR text[kMaxText];
  int length;
} Window;

typedef struct {
  DWORD pids[kMaxProcesses];
  int processes;
  Window windows[kMaxWindows];
  int count;
  int texts; /* child windows that have a text */
  HWND first_top;
} Reading;

static Reading readings[2];

static int Ours(const Reading *r, DWORD pid) {
  int i;
  for (i = 0; i < r->processes; ++i)
    if (r->pids[i] == pid) return 1;
  return 0;
}

/* The ids of the processes whose image is named `image`. */
static void FindProcesses(Reading *r, const WCHAR *image) {
  PROCESSENTRY32W entry;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  r->processes = 0;
  if (snapshot == INVALID_HANDLE_VALUE) return;
  entry.dwSize = sizeof entry;
  if (Process32FirstW(snapshot, &entry)) {
    do {
      if (lstrcmpiW(entry.szExeFile, image) == 0 && r->processes < kMaxProcesses)
        r->pids[r->processes++] = entry.th32ProcessID;
    } while (Process32NextW(snapshot, &entry));
  }
  CloseHandle(snapshot);
}

static void Add(Reading *r, HWND hwnd, int top) {
  Window *w;
  DWORD_PTR copied = 0;
  if (r->count >= kMaxWindows) return;
  w = &r->windows[r->count++];
  w->top = top;
  if (!GetClassNameW(hwnd, w->klass, 64)) w->klass[0] = 0;
  w->id = top ? 0 : GetDlgCtrlID(hwnd);
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, kMaxText, (LPARAM)w->text, SMTO_ABORTIFHUNG, 5000, &copied))
    copied = 0;
  w->length = (int)copied;
  if (!top && w->length > 0) ++r->texts;
}

static BOOL CALLBACK OnChild(HWND hwnd, LPARAM param) {
  Add((Reading *)param, hwnd, 0);
  return TRUE;
}

static BOOL CALLBACK OnTop(HWND hwnd, LPARAM param) {
  Reading *r = (Reading *)param;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (!Ours(r, pid) || !IsWindowVisible(hwnd)) return TRUE;
  if (!r->first_top) r->first_top = hwnd;
  Add(r, hwnd, 1);
  EnumChildWindows(hwnd, OnChild, param);
  return TRUE;
}

static void Read(Reading *r, const WCHAR *image) {
  r->count = 0;
  r->texts = 0;
  r->first_top = NULL;
  FindProcesses(r, image);
  if (r->processes) EnumWindows(OnTop, (LPARAM)r);
}

static int Same(const Reading *a, const Reading *b) {
  int i;
  if (a->count != b->count || !a->count) return 0;
  for (i = 0; i < a->count; ++i) {
    const Window *x = &a->windows[i], *y = &b->windows[i];
    if (x->top != y->top || x->id != y->id || x->length != y->length || lstrcmpW(x->klass, y->klass) != 0 ||
        memcmp(x->text, y->text, (size_t)x->length * sizeof(WCHAR)) != 0)
      return 0;
  }
  return 1;
}

static void Print(const Reading *r) {
  int i, j;
  for (i = 0; i < r->count; ++i) {
    const Window *w = &r->windows[i];
    printf("%s ", w->top ? "top" : "child");
    for (j = 0; w->klass[j]; ++j) putchar(w->klass[j] > 0x20 && w->klass[j] < 0x7F ? (int)w->klass[j] : '?');
    printf(" %d", w->id);
    for (j = 0; j < w->length; ++j) printf(" %04x", (unsigned)w->text[j]);
    printf("\n");
  }
}

int wmain(int argc, WCHAR **argv) {
  int tries, now = 0, hold = argc > 2 && lstrcmpW(argv[2], L"--hold") == 0;
  DWORD pid = 0, code = 0;
  HANDLE process;
  const char *how = "message";
  if (argc < 2) {
    fprintf(stderr, "usage: window_texts.exe IMAGE [--hold]\n");
    return 2;
  }
  for (tries = 0; tries < kTries; ++tries) {
    Read(&readings[now], argv[1]);
    if (readings[now].first_top && readings[now].texts && Same(&readings[0], &readings[1])) break;
    now ^= 1;
    Sleep(kPauseMs);
  }
  if (tries == kTries) {
    printf("error no window that stands still\n");
    return 1;
  }
  Print(&readings[now]);
  if (hold) {
    char line[16];
    printf("ready\n");
    fflush(stdout);
    if (!fgets(line, sizeof line, stdin)) line[0] = 0;
  }
  GetWindowThreadProcessId(readings[now].first_top, &pid);
  process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) {
    printf("error OpenProcess %lu\n", GetLastError());
    return 1;
  }
  PostMessageW(readings[now].first_top, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) {
    how = "terminated";
    TerminateProcess(process, 3);
    if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) {
      printf("error the process did not end\n");
      return 1;
    }
  }
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  printf("closed %s %lu\ndone\n", how, code);
  return 0;
}
