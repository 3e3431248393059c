// The files of the tool: input read in pieces or whole, hosts mapped, and
// output that takes its name only when the command succeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirelo_cli {

// Reads FILE (or standard input for "" or "-") in pieces of kPiece bytes.
void ReadChunks(const std::string& path, const std::function<void(const char*, std::size_t)>& take);
// The same, up to the piece after which `take` answers false.
void ReadChunksWhile(const std::string& path, const std::function<bool(const char*, std::size_t)>& take);
// Reads all of FILE (or standard input), sized up front when it can be,
// with room for `spare` more bytes that the caller will append.
std::string ReadAll(const std::string& path, std::size_t spare = 0);
// The largest host file taken, as the largest image a bind may write.
constexpr std::uint64_t kMaxHostFile = 0x7FFFFFFF;

// A whole host file, mapped where the system allows (a large host is then
// not copied), else read; one past kMaxHostFile bytes is refused. A
// kPeFile that arrives as a stream (a pipe, a device) is read no further
// than the first bytes that show it is no PE file (pe::HeadRefused), which
// are then refused as the whole would be; a PE file, to its end.
class InputFile {
 public:
  enum Content { kAnyBytes, kPeFile };
  explicit InputFile(const std::string& path, Content content = kAnyBytes);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::uint8_t* data() const { return map_ != nullptr ? static_cast<const std::uint8_t*>(map_) : bytes_.data(); }
  std::size_t size() const { return map_ != nullptr ? map_size_ : bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  void* map_ = nullptr;
  std::size_t map_size_ = 0;
};
// Whether anything stands at `path`.
bool FileExists(const std::string& path);

// What a host that another process cuts short while it is read ends with.
constexpr char kInputShrank[] = "the input file shrank while it was being read";

// Removes the temporary file of the Output being written, if any; safe in
// a signal handler.
void RemovePendingOutput();

// From now on SIGINT and SIGTERM are held until InterruptCaught is asked,
// between files: the file being written is finished whole first.
void DeferInterrupts();
// The signal held since DeferInterrupts, or 0.
int InterruptCaught();

// Standard output, or a temporary file beside -o's target that takes its
// name only when the command succeeds: no partial file is left behind,
// also when an interrupt or a termination ends the command, and the target
// may be the input. A symbolic link is followed to its file, which is
// replaced (the link stays); a device or a FIFO is written into directly;
// a directory is refused.
class Output {
 public:
  // kWhole holds what standard output is to get until Commit, so that a
  // command that fails writes nothing there either.
  enum Hold { kBlocks, kWhole };
  explicit Output(const std::string& path, Hold hold = kBlocks);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Small writes are gathered into blocks.
  void Write(const char* p, std::size_t n);
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  void Commit();
  // A new file (one that does not replace another) takes the permission
  // bits of `source`, less the umask, as cp gives them.
  void TakeModeOf(const std::string& source);

 private:
  int new_mode_ = -1;
  void Flush();
  void WriteOut(const char* p, std::size_t n);

  std::string pending_;
  bool whole_ = false;  // pending_ takes all until Commit
  std::string path_;
  std::string temp_;
  int fd_ = 1;
  bool direct_ = false;  // a device or a FIFO, written without a temporary file
  bool committed_ = false;
};

}  // namespace mirelo_cli
