// The files under folders, their shapes, and the progress line.
#include "tree.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "failure.h"
#include "dlls.h"
#include "files.h"
#include "format.h"
#include "image.h"
#include "posix_io.h"

namespace mirelo_cli {

namespace fs = std::filesystem;

std::vector<Found> FilesUnder(const char* command, const std::vector<std::string>& operands, std::size_t& unreadable) {
  std::vector<Found> files;
  const auto cannot_read = [&](const std::string& what, const std::error_code& e) {
    std::fprintf(stderr, "mirelo %s: cannot read %s: %s\n", command, Printable(what).c_str(), e.message().c_str());
    ++unreadable;
  };
  for (const std::string& operand : operands) {
    std::error_code e;
    const fs::file_status top = fs::status(operand, e);
    if (e) {
      cannot_read(operand, e);
      continue;
    }
    if (!fs::is_directory(top)) {
      files.push_back({operand});
      continue;
    }
    std::vector<Found> found;
    fs::recursive_directory_iterator it(operand, fs::directory_options::none, e);
    for (; !e && it != fs::recursive_directory_iterator(); it.increment(e)) {
      std::error_code kind;
      const fs::file_status entry = it->symlink_status(kind);
      const bool link = fs::is_symlink(entry);
      if (link || fs::is_regular_file(entry)) found.push_back({it->path().string(), link});
    }
    if (e) cannot_read(operand, e);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

const char* PassedBy(pe::Shape shape) {
  switch (shape) {
    case pe::Shape::kNotPe:
      return "not a PE file";
    case pe::Shape::kPe64:
      return "a 64-bit file, which mirelo.dll cannot serve";
    case pe::Shape::kPe32:
      break;
  }
  return nullptr;
}

const char* PassedByWalk(const Found& found) {
  if (found.link) return "a symbolic link, which the walk does not follow";
  const InputFile in(found.path);
  const pe::View file(in.data(), in.size());
  if (const char* why = PassedBy(pe::ShapeOf(file))) return why;
  try {
    const std::string_view own = pe::ExportName(pe::ReadImage(file), file);
    if (served::IsOwnDll(own)) return "mirelo's own DLL";
  } catch (const pe::FormatError&) {
  }
  return nullptr;
}

// Descriptor 2 is standard error, where the line is drawn. last_ copies start_, which relies on
// start_ being declared first.
Progress::Progress(const char* command, std::size_t total)
    : command_(command), total_(total), terminal_(isatty(2) != 0),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

void Progress::Show(std::size_t done) {
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  // With calls at 0.5, 1.1, 1.2 and 1.4 seconds, only those at 1.1 and 1.4 draw: the first is too
  // early, the third only 0.1 seconds after a drawing.
  if (!terminal_ || now - start_ < milliseconds(1000) || (shown_ && now - last_ < milliseconds(200))) return;
  // The carriage return goes back over the old line, and no newline is sent. The flush makes it
  // appear at once.
  std::fprintf(stderr, "\rmirelo %s: %zu of %zu files", command_, done, total_);
  std::fflush(stderr);
  shown_ = true;
  last_ = now;
}

void Progress::Clear() {
  // Makes a repeated call harmless, as when the destructor follows an explicit Clear, and keeps
  // the escape sequence out of output that is not a terminal.
  if (!shown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  // The next Show may then redraw without waiting out the 200 milliseconds.
  shown_ = false;
}

}  // namespace mirelo_cli
