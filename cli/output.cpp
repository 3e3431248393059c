// Output of the tool: standard output, or a file that takes its name only
// when the command succeeds, on POSIX systems and on Windows.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "failure.h"
#include "files.h"
#include "posix_io.h"
#include "work.h"

namespace mirelo_cli {
namespace {

// Replaces `to` with `from`; Windows' rename refuses an existing target.
bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return rename(from.c_str(), to.c_str()) == 0;
#endif
}

// The temporary file of the Output being written, for the signal handlers.
char g_pending[4096];
// DeferInterrupts: an interrupt or a termination waits for the file being
// written, and is then taken (InterruptCaught).
volatile std::sig_atomic_t g_defer = 0, g_caught = 0;

#ifndef _WIN32
// An interrupt, a hang-up, a termination or the file size limit while a
// temporary output is open: the temporary file goes, then the signal ends
// the process as it would have.
extern "C" void OnFatalSignal(int sig) {
  if (g_defer != 0 && (sig == SIGINT || sig == SIGTERM)) {
    g_caught = sig;
    return;
  }
  RemovePendingOutput();
  signal(sig, SIG_DFL);
  raise(sig);
}

void RemoveTemporaryOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESTART;  // a write that a deferred signal cuts into goes on
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) sigaction(sig, &sa, nullptr);
}

// Where output to `path` lands: through symbolic links, to the file they
// end at, which need not exist yet. Relative links are taken from the
// link's folder.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return path;
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    if (link[0] == '/' || slash == std::string::npos) {
      path = link;
    } else {
      path.resize(slash + 1);
      path += link;
    }
  }
  Fail(1, "cannot write '" + path + "': too many levels of symbolic links");
}
#endif

// A temporary name beside `path`, within the 255 bytes that a name in a
// folder may take: the name itself is cut where it would not leave room.
std::string TemporaryBeside(const std::string& path) {
  constexpr std::size_t kNameMax = 255, kSuffix = 7;  // ".XXXXXX"
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string temp = path;
  if (temp.size() - name_at + kSuffix > kNameMax) temp.resize(name_at + kNameMax - kSuffix);
  return temp + ".XXXXXX";
}

}  // namespace

void DeferInterrupts() {
#ifndef _WIN32
  g_defer = 1;
  RemoveTemporaryOnSignals();
#endif
}

int InterruptCaught() { return g_caught; }

void RemovePendingOutput() {
  if (g_pending[0] != '\0') unlink(g_pending);
}

Output::Output(const std::string& path, Hold hold) : path_(path) {
  if (path_.empty()) {
    whole_ = hold == kWhole;
#ifdef _WIN32
    _setmode(1, _O_BINARY);
#endif
    return;
  }
#ifndef _WIN32
  // Through a link to its file, which is then replaced and the link kept.
  path_ = FollowLinks(path_);
  struct stat st {};
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Fail(1, "cannot write '" + path + "': it is a directory");
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a FIFO or a socket is written into as it is, as other
    // tools do: it has no contents to replace.
    fd_ = open(path_.c_str(), O_WRONLY | O_BINARY);
    if (fd_ < 0) Fail(1, "cannot write '" + path + "': " + std::strerror(errno));
    direct_ = true;
    return;
  }
#endif
  temp_ = TemporaryBeside(path_);
  fd_ = mkstemp(temp_.data());
  if (fd_ < 0) Fail(1, "cannot write '" + path + "': " + std::strerror(errno));
  if (temp_.size() < sizeof g_pending) std::memcpy(g_pending, temp_.c_str(), temp_.size() + 1);
#ifdef _WIN32
  _setmode(fd_, _O_BINARY);
#else
  RemoveTemporaryOnSignals();
#endif
}

Output::~Output() {
  g_pending[0] = '\0';
  if (!path_.empty() && !committed_) {
    close(fd_);
    if (!direct_) unlink(temp_.c_str());
  }
}

void Output::Write(const char* p, std::size_t n) {
  if (whole_ || pending_.size() + n <= kPiece) {
    pending_.append(p, n);
    return;
  }
  Flush();
  if (n < kPiece)
    pending_.append(p, n);
  else
    WriteOut(p, n);
}

void Output::Flush() {
  WriteOut(pending_.data(), pending_.size());
  pending_.clear();
}

void Output::WriteOut(const char* p, std::size_t n) {
  while (n > 0) {
    const auto w = write(fd_, p, static_cast<unsigned>(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      // Bytes of a mapped input that another process cut off.
      if (errno == EFAULT) Fail(1, kInputShrank);
      Fail(1, "cannot write '" + (path_.empty() ? std::string("-") : path_) + "': " + std::strerror(errno));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Output::TakeModeOf(const std::string& source) {
  struct stat st {};
  if (stat(source.c_str(), &st) == 0) new_mode_ = static_cast<int>(st.st_mode & 07777);
}

void Output::Commit() {
  Flush();
  if (path_.empty()) return;
  if (direct_) {
    committed_ = true;
    if (close(fd_) != 0) Fail(1, "cannot write '" + path_ + "': " + std::strerror(errno));
    return;
  }
  // The new file keeps the permissions of the file it replaces (a host
  // stays executable), or the usual ones for a new file.
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
#ifndef _WIN32
    fchmod(fd_, st.st_mode & 07777);
#endif
  } else {
#ifndef _WIN32
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, static_cast<mode_t>(new_mode_ >= 0 ? new_mode_ : 0666) & ~mask);
#endif
  }
  const bool closed = close(fd_) == 0;
  committed_ = true;
  g_pending[0] = '\0';
  if (!closed || !ReplaceFile(temp_, path_)) {
    const std::string why = std::strerror(errno);
    unlink(temp_.c_str());
    Fail(1, "cannot write '" + path_ + "': " + why);
  }
}

}  // namespace mirelo_cli
