// Hosts by the folder: the files under folders, what kind of file each
// one is, and the progress of a long run on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "image.h"

namespace mirelo_cli {

// A file that a walk found: a regular file, or a symbolic link, which the
// walk does not follow (a folder is walked once, and never one outside
// the folders named) and names as it passes it by.
struct Found {
  std::string path;
  bool link = false;
};

// The regular files and the links under each of `operands`, in path
// order; an operand stands for itself when it is a file, and one that is
// a link is followed. An operand that cannot be read, and a folder whose
// walk fails, is named on standard error and counted in `unreadable`.
std::vector<Found> FilesUnder(const char* command, const std::vector<std::string>& operands, std::size_t& unreadable);

// Why a walk passes a file of a shape (pe::ShapeOf) by: "not a PE file", "a 64-bit
// file"; nullptr for a PE32 file.
const char* PassedBy(pe::Shape shape);

// Why a walk leaves a file alone before trying it: a link, not a PE32
// file, or mirelo's own DLL; nullptr for a file to try. Anything else
// about the file is the command's to refuse.
const char* PassedByWalk(const Found& found);

// "12 of 340 files" on standard error, redrawn in place, when it is a
// terminal and the run has taken a second; nothing otherwise.
class Progress {
 public:
  Progress(const char* command, std::size_t total);
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Show(std::size_t done);
  // Takes the line away before anything else is printed.
  void Clear();

 private:
  const char* command_;
  std::size_t total_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace mirelo_cli
