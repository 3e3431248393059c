// What the commands of the tool share: parsed options, the failure that
// ends a command, and file input and output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo_cli {

// A failure that ends the command: its message and exit code (2 for usage).
struct Failure {
  int code;
  std::string message;
};

[[noreturn]] void Fail(int code, std::string message);

// Bytes from a file or the command line, safe to print on a terminal and
// on one line: printable ASCII as it is, every other byte as \xNN.
std::string Printable(std::string_view s);

struct Options {
  std::string output;  // empty: standard output
  bool output_given = false;  // -o, also "-o -"
  bool string_sort = false;
  bool ignore_case = false;
  bool replace = false;  // encode and --utf8 text: "?" for what code page 1257 lacks, counted
  bool reverse = false;  // sort
  bool unique = false;   // sort
  unsigned parallel = 0;  // sort: threads; 0 for the default
  bool json = false;
  bool strip_signature = false;
  bool direct = false;  // bind: straight to mirelo.dll, not through its bridge
  bool host_only = false;  // run: bind the host's own imports alone, as bind does
  std::string dll_dir;  // bind: name the DLLs by their paths under this Windows folder
  bool counted = false;  // sort, compare: pass lengths, not -1
  bool utf8 = false;     // sort, upper, lower: UTF-8 text
  bool help = false;
  bool version = false;
  bool dry_run = false;   // bind -n
  bool quiet = false;     // bind -q
  bool with_dll = false;  // bind: copy the DLLs beside OUT
  std::vector<std::string> only;    // bind --only
  std::vector<std::string> except;  // bind --except
  std::vector<std::string> args;
  std::size_t first_operand = 0;  // where args[0] stands in main's argv
  std::size_t argc = 0;           // main's
  const char* command = "";       // its name, for messages
};

// The size of the pieces in which files are read and output is written.
constexpr std::size_t kIoChunk = std::size_t{64} * 1024;

// Asks the processor to fetch the cache line at p, which the caller will
// read soon: for walks that jump about a large buffer.
inline void Prefetch(const void* p) { __builtin_prefetch(p); }

// The single FILE argument of a command, or "" for standard input.
std::string OneInput(const Options& o);

// Reads FILE (or standard input for "" or "-") in chunks.
void ReadChunks(const std::string& path, const std::function<void(const char*, std::size_t)>& take);
// Reads all of FILE (or standard input), sized up front when it can be,
// with room for `spare` more bytes that the caller will append.
std::string ReadAll(const std::string& path, std::size_t spare = 0);
// The largest host file taken, as the largest image a bind may write.
constexpr std::uint64_t kMaxHostFile = 0x7FFFFFFF;

// A whole host file, mapped where the system allows (a large host is then
// not copied), else read; one past kMaxHostFile bytes is refused.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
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
bool FileExists(const std::string& path);
// The folders where mirelo keeps mirelo.dll and its bridge, in the order
// they are tried: $MIRELO_DLL_DIR, the tool's own folder, share/mirelo
// beside the tool's bin/, and /usr/share/mirelo.
std::vector<std::string> DllPlaces();
// What a host that another process cuts short while it is read ends with.
constexpr char kInputShrank[] = "the input file shrank while it was being read";

// Removes the temporary file of the Output being written, if any; safe in
// a signal handler.
void RemovePendingOutput();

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

// Command groups.
int Locale(const Options& o);
int Sort(const Options& o);
int Compare(const Options& o);
int Upper(const Options& o);
int Lower(const Options& o);
int ToOem(const Options& o);
int FromOem(const Options& o);
int Decode(const Options& o);
int Encode(const Options& o);
int Imports(const Options& o);
int Bind(const Options& o);
int Unbind(const Options& o);
int Run(const Options& o);

// What bind and run take from the options, or a usage failure.
std::vector<std::string> ChosenNames(const Options& o);
struct Targets;
Targets ChosenTargets(const Options& o);
// What --direct does to the conversions, said once a command takes them.
void WarnDirectConversions(const char* command);

}  // namespace mirelo_cli
