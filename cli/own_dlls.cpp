// mirelo's DLLs beside bound hosts: found, copied by --with-dll, and
// removed by unbind.
#include "own_dlls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dlls.h"
#include "files.h"
#include "host.h"
#include "image.h"
#include "json.h"
#include "record.h"

namespace mirelo_cli {
namespace {

namespace fs = std::filesystem;

// Whether a file stands at `to` with the bytes of the file at `from`.
bool SameFile(const std::string& from, const std::string& to) {
  try {
    const InputFile ours(from), there(to);
    return ours.size() == there.size() && std::equal(ours.data(), ours.data() + ours.size(), there.data());
  } catch (const Failure&) {
    return false;  // a folder, or a link that leads nowhere
  }
}

// --with-dll: whether `ours` is to be copied to `beside`, where nothing
// stands yet; a file with its bytes there is left. Another file of its
// name (or a link that leads nowhere) refuses `host`, which is then not
// written, and stays as it is.
bool ToCopy(const std::string& host, const std::string& beside, const std::string& ours) {
  std::error_code e;
  if (fs::symlink_status(beside, e).type() == fs::file_type::not_found) return true;
  if (SameFile(ours, beside)) return false;
  Fail(1, host + ": not bound: " + beside + " is another file than " + ours +
              ", which --with-dll copies; it is left as it is");
}

// Whether a regular file in a folder is a host that mirelo bound.
bool BoundByMirelo(const std::string& path) {
  try {
    const InputFile in(path);
    const pe::View file(in.data(), in.size());
    if (pe::ShapeOf(file) != pe::Shape::kPe32) return false;
    return pe::IsBoundByMirelo(pe::ReadImage(file), file);
  } catch (const Failure&) {
    return false;
  } catch (const pe::FormatError&) {
    return false;
  }
}

// Whether a file in `folder` that this run did not give back is still bound.
bool AnyBoundIn(const std::string& folder, const std::set<FileId>& unbound) {
  std::error_code e;
  for (fs::directory_iterator it(folder, e); !e && it != fs::directory_iterator(); it.increment(e)) {
    std::error_code kind;
    if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
    const std::string path = it->path().string();
    if (unbound.count(IdOf(path)) == 0 && BoundByMirelo(path)) return true;
  }
  return static_cast<bool>(e);  // a folder that cannot be read keeps its DLLs
}

}  // namespace

std::string Beside(const std::string& path, const std::string& name) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return name;
  return path.substr(0, slash + 1) + name;
}

std::string Installed(const std::string& dll) {
  for (std::string path : DllPlaces()) {
    path += '/';
    path += dll;
    if (FileExists(path)) return path;
  }
  return std::string();
}

void RequireInstalledDlls(const Options& o) {
  if (!o.with_dll || !o.dll_dir.empty()) return;  // with --dll-dir nothing is copied
  for (const char* dll : {served::kMireloDll, served::kBridgeDll}) {
    if (o.direct && dll == served::kBridgeDll) continue;
    if (Installed(dll).empty()) Fail(1, std::string("--with-dll: no ") + dll + " in " + PlacesLooked(DllPlaces()));
  }
}

std::vector<std::pair<std::string, std::string>> DllCopies(const std::string& host, const std::string& target,
                                                           const std::vector<std::string>& needed) {
  std::vector<std::pair<std::string, std::string>> copies;  // from, to
  for (const std::string& dll : needed) {
    const std::string beside = Beside(target, dll);
    const std::string from = Installed(dll);
    if (from.empty()) Fail(1, "--with-dll: no " + dll + " in " + PlacesLooked(DllPlaces()));
    if (ToCopy(host, beside, from)) copies.emplace_back(from, beside);
  }
  return copies;
}

// The copy keeps the modification time of the DLL it is copied from, by
// which unbind tells it from a copy that someone else put there.
void CopyFile(const std::string& from, const std::string& to) {
  const InputFile source(from);
  Output out(to);
  out.TakeModeOf(from);
  out.Write(reinterpret_cast<const char*>(source.data()), source.size());
  out.Commit();
  std::error_code ec;
  fs::last_write_time(to, fs::last_write_time(from, ec), ec);
}

// Whether the DLL at `there` is the copy that --with-dll made of `ours`:
// a plain file of its bytes, with its modification time.
bool OurCopy(const std::string& ours, const std::string& there) {
  std::error_code a, b;
  return fs::is_regular_file(fs::symlink_status(there, a)) && fs::last_write_time(there, a) == fs::last_write_time(ours, b) &&
         !a && !b && SameFile(ours, there);
}

FileId IdOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {0, 0};
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

void RemoveCopiedDlls(const Options& o, const std::set<std::string>& folders, const std::set<FileId>& unbound) {
  for (const std::string& folder : folders) {
    if (AnyBoundIn(folder, unbound)) continue;
    for (const char* dll : {served::kMireloDll, served::kBridgeDll}) {
      const std::string there = (fs::path(folder) / dll).string(), ours = Installed(dll);
      if (ours.empty() || !OurCopy(ours, there)) continue;
      if (!o.dry_run && unlink(there.c_str()) != 0) {
        std::fprintf(stderr, "mirelo %s: warning: cannot remove %s: %s\n", o.command, Printable(there).c_str(),
                     std::strerror(errno));
        continue;
      }
      const std::string why = std::string("the copy of ") + dll + " that bind --with-dll put there";
      if (o.json)
        JsonResults::Put(stdout, JsonResult(there, o.dry_run ? "would remove" : "removed", why));
      else if (!o.quiet)
        std::printf("%s %s: %s\n", o.dry_run ? "would remove" : "removed", Printable(there).c_str(), why.c_str());
    }
  }
}

}  // namespace mirelo_cli
