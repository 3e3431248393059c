// The Windows calls that a run takes besides the host's process.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "system.h"

namespace launch {
namespace {

// "error N (the system's words)".
std::string SystemError(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = n != 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  return "error " + std::to_string(code) + (words.empty() ? "" : " (" + Utf8(words) + ")");
}

}  // namespace

void Fail(const std::string& what) {
  const DWORD error = GetLastError();  // before anything else can set it
  throw Failure(what + ": " + SystemError(error));
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
  return w;
}

std::vector<std::uint8_t> FileStart(const std::wstring& path) {
  const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) Fail("cannot open it");
  std::vector<std::uint8_t> bytes(kHeaderBytes);
  DWORD got = 0, total = 0;
  while (total < bytes.size() && ReadFile(f, bytes.data() + total, static_cast<DWORD>(bytes.size() - total), &got, nullptr) &&
         got != 0)
    total += got;
  const DWORD error = GetLastError();
  CloseHandle(f);
  if (total == 0 && error != ERROR_SUCCESS && error != ERROR_HANDLE_EOF) {
    SetLastError(error);
    Fail("cannot read it");
  }
  bytes.resize(total);
  return bytes;
}

// The C runtime's own split of the command line, in UTF-16.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int glob,  // NOLINT(bugprone-reserved-identifier)
                              int* start_info);

std::vector<std::wstring> WideArguments() {
  int argc = 0, start_info = 0;
  wchar_t** argv = nullptr;
  wchar_t** env = nullptr;
  if (__wgetmainargs(&argc, &argv, &env, 0, &start_info) < 0 || argv == nullptr) return {};
  return std::vector<std::wstring>(argv, argv + argc);
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) Fail("cannot find the folder of mirelo.exe");
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring ShortPath(const std::wstring& path) {
  const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  const DWORD got = GetShortPathNameW(path.c_str(), &out[0], n);
  if (got == 0 || got >= n) return path;
  out.resize(got);
  return out;
}

}  // namespace launch
