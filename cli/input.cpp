// Input of the tool: files, standard input and mapped hosts, on POSIX
// systems and on Windows.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "failure.h"
#include "files.h"
#include "image.h"
#include "posix_io.h"
#include "work.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace mirelo_cli {
namespace {

bool IsStdin(const std::string& path) { return path.empty() || path == "-"; }

int OpenInput(const std::string& path) {
  if (IsStdin(path)) {
#ifdef _WIN32
    _setmode(0, _O_BINARY);
#endif
    return 0;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_BINARY);
  if (fd < 0) Fail(1, "cannot open '" + path + "': " + std::strerror(errno));
  return fd;
}

// The size of a regular file of some bytes, standard input included when
// it is one, or 0 for anything else (a pipe, a missing or empty file).
std::uint64_t RegularFileSize(const std::string& path) {
#ifdef _WIN32
  struct _stat64 st {};  // sizes past 4 GiB too
  const int got = IsStdin(path) ? _fstat64(0, &st) : _stat64(path.c_str(), &st);
  if (got != 0 || (st.st_mode & _S_IFMT) != _S_IFREG || st.st_size <= 0) return 0;
#else
  struct stat st {};
  const int got = IsStdin(path) ? fstat(0, &st) : stat(path.c_str(), &st);
  if (got != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
#endif
  return static_cast<std::uint64_t>(st.st_size);
}

#ifndef _WIN32
// A mapped input that shrinks under us (another process truncates it)
// raises SIGBUS on the next read of a lost page: end the command as a
// failure, as a read error would, and leave no partial output.
void WriteError(const char* p, std::size_t n) {  // safe in a signal handler
  const ssize_t ignored = write(2, p, n);
  (void)ignored;
}

extern "C" void OnInputTruncated(int) {
  RemovePendingOutput();
  WriteError("mirelo: ", 8);
  WriteError(kInputShrank, sizeof kInputShrank - 1);
  WriteError("\n", 1);
  _exit(1);
}
#endif

}  // namespace

void ReadChunks(const std::string& path, const std::function<void(const char*, std::size_t)>& take) {
  ReadChunksWhile(path, [&](const char* p, std::size_t n) {
    take(p, n);
    return true;
  });
}

void ReadChunksWhile(const std::string& path, const std::function<bool(const char*, std::size_t)>& take) {
  const int fd = OpenInput(path);
  std::vector<char> buf(kPiece);
  for (;;) {
    const auto n = read(fd, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = std::strerror(errno);
      if (!IsStdin(path)) close(fd);
      Fail(1, "cannot read '" + (IsStdin(path) ? std::string("-") : path) + "': " + why);
    }
    if (n == 0 || !take(buf.data(), static_cast<std::size_t>(n))) break;
  }
  if (!IsStdin(path)) close(fd);
}

InputFile::InputFile(const std::string& path, Content content) {
  const std::string name = IsStdin(path) ? std::string("-") : path;
  const std::uint64_t regular = RegularFileSize(path);
  if (regular > kMaxHostFile)
    Fail(1, "'" + name + "' is " + std::to_string(regular) + " bytes, past the limit of " +
                std::to_string(kMaxHostFile) + " bytes (2 GiB) for a host");
#ifndef _WIN32
  if (const auto file_size = static_cast<std::size_t>(regular); file_size > 0 && !IsStdin(path)) {
    const int fd = OpenInput(path);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the whole file is read: map it in one go
#endif
    void* p = mmap(nullptr, file_size, PROT_READ, flags, fd, 0);
    close(fd);
    if (p != MAP_FAILED) {
      struct sigaction sa {};
      sa.sa_handler = OnInputTruncated;
      sigaction(SIGBUS, &sa, nullptr);
      map_ = p;
      map_size_ = file_size;
      return;
    }
  }
#endif
  // A pipe or a device may not end: it is read up to the same limit, or
  // up to the bytes that show it is no PE file.
  ReadChunksWhile(path, [&](const char* p, std::size_t n) {
    if (bytes_.size() + n > kMaxHostFile)
      Fail(1, "'" + name + "' gives more than " + std::to_string(kMaxHostFile) + " bytes (2 GiB), the limit for a host");
    bytes_.insert(bytes_.end(), p, p + n);
    return content != kPeFile || !pe::HeadRefused(pe::View(bytes_.data(), bytes_.size()));
  });
}

InputFile::~InputFile() {
#ifndef _WIN32
  if (map_ != nullptr) munmap(map_, map_size_);
#endif
}

std::string ReadAll(const std::string& path, std::size_t spare) {
  std::string text;
  if (const std::uint64_t size = RegularFileSize(path); size > 0 && size < SIZE_MAX) {
    text.reserve(static_cast<std::size_t>(size) + spare);
    PreferLargePages(text.data(), text.capacity());
  }
  ReadChunks(path, [&](const char* p, std::size_t n) { text.append(p, n); });
  return text;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace mirelo_cli
