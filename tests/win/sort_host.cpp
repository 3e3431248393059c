// mirelo.dll's CompareStringA, bound by GetProcAddress, as the reference
// for the command-line tool's sort. One process runs every job it is given;
// each job is four arguments:
//   sort FLAGS MODE FILE   sorts FILE's lines with std::stable_sort and
//                          writes them, unchanged, to FILE.dll
//   check FLAGS MODE FILE  prints "FILE: K out of order", K being the
//                          neighbours that CompareStringA finds greater
//                          than the line after them, then "at I" for the
//                          first few (I counted from 0)
// MODE "-1" passes each line zero-terminated, as a C host holds it;
// "counted" passes its length.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using CompareFn = int(WINAPI*)(DWORD, DWORD, const char*, int, const char*, int);

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return lines;
  std::string all;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
  std::fclose(f);
  for (size_t start = 0; start < all.size();) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    lines.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 1) % 4 != 0) return 2;
  HMODULE m = LoadLibraryA("mirelo.dll");
  auto compare = reinterpret_cast<CompareFn>(reinterpret_cast<void*>(GetProcAddress(m, "CompareStringA")));
  if (compare == nullptr) return 3;
  for (int job = 1; job < argc; job += 4) {
    const std::string verb = argv[job], path = argv[job + 3];
    const DWORD flags = static_cast<DWORD>(std::strtoul(argv[job + 1], nullptr, 0));
    const bool counted = std::string(argv[job + 2]) == "counted";
    const auto cmp = [&](const std::string& a, const std::string& b) {
      return counted ? compare(0x0426, flags, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()))
                     : compare(0x0426, flags, a.c_str(), -1, b.c_str(), -1);
    };
    std::vector<std::string> lines = ReadLines(path);
    if (lines.empty()) return 4;
    if (verb == "sort") {
      std::stable_sort(lines.begin(), lines.end(),
                       [&](const std::string& a, const std::string& b) { return cmp(a, b) == 1; });
      std::FILE* out = std::fopen((path + ".dll").c_str(), "wb");
      if (out == nullptr) return 4;
      for (const std::string& l : lines) {
        std::fwrite(l.data(), 1, l.size(), out);
        std::fputc('\n', out);
      }
      if (std::fclose(out) != 0) return 4;
    } else if (verb == "check") {
      std::vector<size_t> bad;
      for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (cmp(lines[i], lines[i + 1]) == 3) bad.push_back(i);
      std::printf("%s: %u out of order\n", path.c_str(), static_cast<unsigned>(bad.size()));
      for (size_t k = 0; k < bad.size() && k < 5; ++k) std::printf("at %u\n", static_cast<unsigned>(bad[k]));
    } else {
      return 2;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 4;
}
