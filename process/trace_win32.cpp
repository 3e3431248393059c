// The trace's lines, each appended to its file with one write, so that
// the lines of several processes never mix.
#include <windows.h>

#include "trace.h"

namespace proc {
namespace {

HANDLE g_out = nullptr;
char g_path[MAX_PATH + 1];

void Say(HANDLE to, const char* s) {
  DWORD n = 0, put = 0;
  while (s[n] != 0) ++n;
  WriteFile(to, s, n, &put, nullptr);
}

// The file, opened at the first line: a process that traces nothing opens
// nothing. When it cannot be opened, one line on standard error says so
// and the trace is off; the program runs on.
HANDLE Out() {
  if (g_out != nullptr) return g_out;
  if (g_path[0] == 0) return g_out = GetStdHandle(STD_ERROR_HANDLE);
  g_out = CreateFileA(g_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_out == INVALID_HANDLE_VALUE) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    Say(err, "mirelo: cannot write the trace to ");
    Say(err, g_path);
    Say(err, "; the program runs without it\r\n");
  }
  return g_out;
}

}  // namespace

bool Trace::on_ = false;

void Trace::Start(bool on, const char* path) {
  on_ = on;
  unsigned n = 0;
  for (; path != nullptr && path[n] != 0 && n < MAX_PATH; ++n) g_path[n] = path[n];
  g_path[n] = 0;
}

bool Trace::Ready() {
  const HANDLE out = Out();
  if (out == INVALID_HANDLE_VALUE || out == nullptr) on_ = false;
  return on_;
}

Trace& Trace::Begin(const wchar_t* module, unsigned length, std::uint32_t pid) {
  used_ = 0;
  Text("mirelo ").Number(pid != 0 ? pid : GetCurrentProcessId());
  if (module != nullptr) Text(" ").Wide(module, length);
  return Text(": ");
}

Trace& Trace::Begin(const char* module, std::uint32_t pid) {
  used_ = 0;
  Text("mirelo ").Number(pid != 0 ? pid : GetCurrentProcessId());
  if (module != nullptr) Text(" ").Text(module);
  return Text(": ");
}

Trace& Trace::Text(const char* s) {
  while (*s != 0 && used_ < sizeof line_ - 2) line_[used_++] = *s++;
  return *this;
}

Trace& Trace::Wide(const wchar_t* s, unsigned length) {
  for (unsigned i = 0; i < length && s[i] != 0 && used_ < sizeof line_ - 5; ++i) {
    const unsigned c = static_cast<std::uint16_t>(s[i]);
    if (c < 0x80) {
      line_[used_++] = static_cast<char>(c);
    } else if (c < 0x800) {
      line_[used_++] = static_cast<char>(0xC0 | c >> 6);
      line_[used_++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {  // a surrogate stands for itself, as in the module's name
      line_[used_++] = static_cast<char>(0xE0 | c >> 12);
      line_[used_++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      line_[used_++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return *this;
}

Trace& Trace::Number(std::uint32_t n) {
  char digits[10];
  unsigned k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (k != 0 && used_ < sizeof line_ - 2) line_[used_++] = digits[--k];
  return *this;
}

void Trace::End() {
  line_[used_++] = '\r';
  line_[used_++] = '\n';
  const HANDLE out = Out();
  DWORD put = 0;
  if (out == INVALID_HANDLE_VALUE || out == nullptr || !WriteFile(out, line_, used_, &put, nullptr)) on_ = false;
}

}  // namespace proc
