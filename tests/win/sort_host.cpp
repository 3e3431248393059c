// Sorts the lines of a file with mirelo.dll's CompareStringA, bound by
// GetProcAddress, and writes them to standard output unchanged: the
// reference that the command-line tool's sort is held against. Each line is
// passed zero-terminated (-1), as a C host holds it, or with "counted" by
// its length.
//   sort_host FILE FLAGS [counted]
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const bool counted = argc == 4 && std::string(argv[3]) == "counted";
  HMODULE m = LoadLibraryA("mirelo.dll");
  auto compare = reinterpret_cast<int(WINAPI*)(DWORD, DWORD, const char*, int, const char*, int)>(
      reinterpret_cast<void*>(GetProcAddress(m, "CompareStringA")));
  if (compare == nullptr) return 3;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 4;
  std::string all;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
  std::fclose(f);
  std::vector<std::string> lines;
  for (size_t start = 0; start < all.size();) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    lines.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  const DWORD flags = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 0));
  std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    if (counted)
      return compare(0x0426, flags, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) == 1;
    return compare(0x0426, flags, a.c_str(), -1, b.c_str(), -1) == 1;
  });
  _setmode(_fileno(stdout), _O_BINARY);
  for (const std::string& l : lines) {
    std::fwrite(l.data(), 1, l.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
