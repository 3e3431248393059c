// bind and unbind of many files where they stand (--in-place), and of the
// files under folders (--recursive): each file is done as -o does it,
// with itself as OUT, and a file that fails is named while the others
// are still done.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "files.h"
#include "image.h"
#include "import_table.h"
#include "json.h"
#include "own_dlls.h"
#include "unbind.h"
#include "tree.h"

namespace mirelo_cli {
namespace {

// How one command takes many files: the command for one, and its words.
struct Way {
  CommandFunction* one;
  const char* done;     // "bound"
  const char* nothing;  // how the refusal of a file left as it is begins: "nothing to bind"
};

struct Tally {
  std::size_t done = 0, nothing = 0, refused = 0, passed = 0;
  std::set<std::string> folders;  // of the files tried
  std::set<FileId> done_ids;      // the files done, as they now stand
};

// A file that no one may write stays as it is, as strip leaves it.
void RefuseReadOnly(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)
    Fail(1, path + ": read-only; --in-place leaves it as it is");
}

// The access and modification times of a file, to be given back to the
// file that replaces it: an installed program keeps its dates.
class KeptTimes {
 public:
  explicit KeptTimes(const std::string& path) : path_(path) { kept_ = stat(path.c_str(), &st_) == 0; }
  void GiveBack(const char* command) const {
#ifndef _WIN32
    if (!kept_) return;
    const struct timespec times[2] = {st_.st_atim, st_.st_mtim};
    if (utimensat(AT_FDCWD, path_.c_str(), times, 0) != 0)
      std::fprintf(stderr, "mirelo %s: warning: %s: its times could not be kept: %s\n", command, Printable(path_).c_str(),
                   std::strerror(errno));
#else
    (void)command;
#endif
  }

 private:
  std::string path_;
  struct stat st_ {};
  bool kept_ = false;
};

// One file where it stands: done, left, passed by or refused.
void OneInPlace(const Options& o, const Way& way, const Found& found, Tally& tally) {
  const std::string& path = found.path;
  Options one = o;
  one.args = {path};
  one.output = path;
  one.output_given = true;
  const std::string left = path + ": " + way.nothing;
  try {
    if (const char* passed = o.recursive ? PassedByWalk(found) : nullptr) {
      if (o.json)
        JsonResults::Put(stdout, JsonResult(path, "passed_by", passed));
      else if (!o.quiet)
        std::printf("passed by %s: %s\n", Printable(path).c_str(), passed);
      ++tally.passed;
      return;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    tally.folders.insert(folder.empty() ? std::string(".") : folder);
    RefuseReadOnly(path);
    const KeptTimes times(path);
    way.one(one);
    if (!o.dry_run) times.GiveBack(o.command);
    tally.done_ids.insert(IdOf(path));
    ++tally.done;
  } catch (const Failure& f) {
    if (f.code == 2) throw;  // bad usage is the same for every file
    if (f.message.compare(0, left.size(), left) == 0) {
      if (o.json)
        JsonResults::Put(stdout, JsonResult(path, "left", f.message.substr(path.size() + 2)));
      else if (!o.quiet)
        std::printf("left %s\n", Printable(f.message).c_str());
      ++tally.nothing;
    } else {
      std::fprintf(stderr, "mirelo %s: %s\n", o.command, Printable(f.message).c_str());
      if (o.json) JsonResults::Put(stdout, JsonResult(path, "refused", f.message));
      ++tally.refused;
    }
  }
}

// The summary as the last object of --json's array: the counts under the
// words of the text summary, with "_" for spaces.
std::string Summary(const Way& way, const Tally& tally, bool dry_run, bool interrupted) {
  const auto key = [](std::string words) {
    std::replace(words.begin(), words.end(), ' ', '_');
    return "\"" + words + "\": ";
  };
  return "{\"summary\": {" + key(way.done) + std::to_string(tally.done) + ", " + key(way.nothing) +
         std::to_string(tally.nothing) + ", \"refused\": " + std::to_string(tally.refused) +
         ", \"passed_by\": " + std::to_string(tally.passed) + ", \"dry_run\": " + (dry_run ? "true" : "false") +
         ", \"interrupted\": " + (interrupted ? "true" : "false") + "}}";
}

int Each(const Options& o, const Way& way) {
  if (!o.in_place) {
    if (o.recursive) Fail(2, "--recursive goes with --in-place: a folder's files are written where they stand");
    return way.one(o);
  }
  if (o.output_given) Fail(2, "--in-place writes each FILE where it stands, and takes no -o");
  if (o.args.empty()) Fail(2, o.recursive ? "--recursive takes one or more folders" : "--in-place takes one or more FILEs");
  Tally tally;
  std::vector<Found> files;
  if (o.recursive)
    files = FilesUnder(o.command, o.args, tally.refused);
  else
    std::transform(o.args.begin(), o.args.end(), std::back_inserter(files),
                   [](const std::string& arg) { return Found{arg}; });
  if (way.one == Bind) RequireInstalledDlls(o);
  if (o.json) JsonResults::Open();
  DeferInterrupts();
  Progress progress(o.command, files.size());
  std::size_t i = 0;
  for (; i < files.size() && InterruptCaught() == 0; ++i) {
    progress.Clear();
    OneInPlace(o, way, files[i], tally);
    std::fflush(stdout);
    progress.Show(i + 1);
  }
  progress.Clear();
  if (way.one == Unbind && !o.keep_dll) RemoveCopiedDlls(o, tally.folders, tally.done_ids);
  if (const int sig = InterruptCaught())
    std::fprintf(stderr, "mirelo %s: %s after %zu of %zu files; each file is whole\n", o.command,
                 sig == SIGINT ? "interrupted" : "terminated", i, files.size());
  if (o.json) {
    JsonResults::Put(stdout, Summary(way, tally, o.dry_run, InterruptCaught() != 0));
    JsonResults::Close(stdout);
  } else if ((o.recursive || files.size() > 1 || InterruptCaught() != 0) && !o.quiet) {
    std::printf("%s%s %zu, %s %zu, refused %zu, passed by %zu\n", o.dry_run ? "would have " : "", way.done, tally.done,
                way.nothing, tally.nothing, tally.refused, tally.passed);
  }
  if (const int sig = InterruptCaught()) return 128 + sig;  // as the shell reports a process that a signal ended
  return tally.refused == 0 ? 0 : 1;
}

}  // namespace

int BindFiles(const Options& o) {
  static const Way way{Bind, "bound", pe::kNothingToBind};
  return Each(o, way);
}

int UnbindFiles(const Options& o) {
  static const Way way{Unbind, "unbound", pe::kNotBoundByMirelo};
  return Each(o, way);
}

}  // namespace mirelo_cli
