// The bind commands: binding a host's imports to mirelo.dll, writing it
// with the DLLs it needs, and undoing that.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bind.h"
#include "commands.h"
#include "files.h"
#include "host.h"
#include "image.h"
#include "dlls.h"
#include "names.h"
#include "routing.h"
#include "unbind.h"

namespace mirelo_cli {
namespace {

std::string OneHost(const Options& o) {
  if (o.args.size() != 1) Fail(2, "takes one HOST file");
  return o.args[0];
}

// OUT as the report names it.
std::string Shown(const std::string& target) {
  return target.empty() ? std::string("standard output") : Printable(target);
}

// A report on standard output that did not arrive fails the command; the
// file it reports on stays, since it is whole.
void ReportWritten() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    Fail(1, std::string("cannot write the report to standard output: ") + std::strerror(errno));
}

// `name` in the folder of `path`, written with the separator that `path`
// uses (a Windows path under Wine keeps its backslashes).
std::string Beside(const std::string& path, const std::string& name) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return name;
  return path.substr(0, slash + 1) + name;
}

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
  if (std::filesystem::symlink_status(beside, e).type() == std::filesystem::file_type::not_found) return true;
  if (SameFile(ours, beside)) return false;
  Fail(1, host + ": not bound: " + beside + " is another file than " + ours +
              ", which --with-dll copies; it is left as it is");
}

// --with-dll: where each DLL in `needed` that is not beside `target` yet
// is to be copied from (ToCopy), found before anything is written.
std::vector<std::pair<std::string, std::string>> DllCopies(const std::string& host, const std::string& target,
                                                           const std::vector<std::string>& needed) {
  const std::vector<std::string> places = DllPlaces();
  std::vector<std::pair<std::string, std::string>> copies;  // from, to
  for (const std::string& dll : needed) {
    const std::string beside = Beside(target, dll);
    const std::string in_place = "/" + dll;
    const auto from = std::find_if(places.begin(), places.end(),
                                   [&](const std::string& place) { return FileExists(place + in_place); });
    if (from == places.end()) Fail(1, "--with-dll: no " + dll + " in " + PlacesLooked(places));
    if (ToCopy(host, beside, *from + in_place)) copies.emplace_back(*from + in_place, beside);
  }
  return copies;
}

void CopyFile(const std::string& from, const std::string& to) {
  const InputFile source(from);
  Output out(to);
  out.TakeModeOf(from);
  out.Write(reinterpret_cast<const char*>(source.data()), source.size());
  out.Commit();
}

// HOST bound along `routes`, or a refusal that names it.
pe::BindResult BindHost(const Options& o, const std::string& path, pe::View file, const pe::Routes& routes) {
  return ResultOrRefusal(path, [&] {
    // Bound, mirelo's own DLLs would send their calls back to themselves.
    const std::string_view own = pe::ExportName(pe::ReadImage(file), file);
    if (served::IsOwnDll(own)) pe::Refuse(std::string(own) + " is mirelo's own DLL and is never bound");
    return pe::Bind(file, routes, o.strip_signature, !o.keep_code_page);
  });
}

// Whether an import now resolves to the bridge.
bool Bridged(const pe::BindResult& r) {
  return std::any_of(r.bound.begin(), r.bound.end(), [](const pe::ImportUse& u) { return served::IsBridgeDll(u.to); });
}

// Whether a conversion now goes to mirelo.dll straight, with its refusals.
bool ConversionsDirect(const pe::BindResult& r) {
  return std::any_of(r.bound.begin(), r.bound.end(), [](const pe::ImportUse& u) {
    return !served::IsBridgeDll(u.to) && served::IsConversionName(u.name);
  });
}

// The DLLs that must stand beside OUT: none when OUT is standard output or
// the DLLs are named by their paths.
std::vector<std::string> NeededBeside(const std::string& target, const served::Targets& targets, bool bridged) {
  std::vector<std::string> needed;
  if (!targets.by_path && !target.empty()) {
    needed.emplace_back(served::kMireloDll);
    if (bridged) needed.emplace_back(served::kBridgeDll);
  }
  return needed;
}

// OUT, and with --with-dll the DLLs beside it (DllCopies).
void WriteBound(const Options& o, const std::string& path, const pe::BindResult& r,
                const std::vector<std::pair<std::string, std::string>>& copies) {
  Output out(o.output);
  out.TakeModeOf(path);
  r.Emit([&](const std::uint8_t* p, std::size_t n) { out.Write(reinterpret_cast<const char*>(p), n); });
  out.Commit();
  for (const auto& [from, to] : copies) CopyFile(from, to);
}

// What was bound, what was left, and what was written where, on `to` a
// line at a time: a host of a million slots is not held again as text.
void PrintBindReport(std::FILE* to, const Options& o, const std::string& path, const pe::BindResult& r,
                     const served::Targets& targets, bool bridged) {
  const std::string shown = Shown(o.output);
  const auto put = [to](const std::string& line) { std::fputs(line.c_str(), to); };
  if (r.rebound) put(Printable(path) + " was bound by mirelo: bound again from its original\n");
  put(std::string(o.dry_run ? "would bind " : "bound ") + std::to_string(r.bound.size()) + " import" +
      (r.bound.size() == 1 ? "" : "s") + ":\n");
  for (const pe::ImportUse& u : r.bound)
    put("  " + Printable(u.dll) + " " + Printable(u.name) + " -> " + std::string(u.to) + "  (" + SlotText(u) + ")\n");
  if (r.overwritten != 0)
    put(std::string(o.dry_run ? "would overwrite " : "overwrote ") + std::to_string(r.overwritten) + " non-zero byte" +
        (r.overwritten == 1 ? "" : "s") + " after the section table, which nothing refers to (kept for unbind)\n");
  for (const pe::ImportUse& u : r.left_by_ordinal)
    put("left alone: " + Printable(u.dll) + " #" + std::to_string(u.ordinal) + " (by ordinal)  (" + SlotText(u) + ")\n");
  if (r.code_page) put("code page 1257: its manifest asks for the Latvian locale's (lv-LV)\n");
  const std::string dlls = bridged ? std::string("mirelo.dll and ") + served::kBridgeDll : std::string("mirelo.dll");
  if (o.dry_run)
    put("wrote nothing (--dry-run)\n");
  else if (targets.by_path)
    put("wrote " + shown + "; " + dlls + " must stand in " + Printable(o.dll_dir) + ", by the paths it names\n");
  else
    put("wrote " + shown + "\n");
}

// Whether a missing DLL at `place` is new to this run: it is named once,
// however many hosts of a folder --in-place binds.
bool FirstWarningOf(const std::string& place) {
  static std::set<std::string> warned;
  return warned.insert(place).second;
}

// The warnings on standard error: what reading the host noted, a
// signature gone, conversions that refuse other code pages, DLLs that are
// not where the host looks.
void WarnAfterBind(const Options& o, const std::string& path, const pe::BindResult& r,
                   const std::vector<std::string>& needed) {
  const std::string shown = Shown(o.output);
  for (const std::string& note : r.notes)
    std::fprintf(stderr, "mirelo bind: note: %s: %s\n", Printable(path).c_str(), note.c_str());
  if (r.signature_removed && !o.dry_run)
    std::fprintf(stderr, "mirelo bind: the signature is gone: %s is no longer signed\n", shown.c_str());
  if (ConversionsDirect(r)) WarnDirectConversions(o);
  if (!o.dry_run)
    for (const std::string& dll : needed) {
      const std::string beside = Beside(o.output, dll);
      if (!FileExists(beside) && FirstWarningOf(beside))
        std::fprintf(stderr, "mirelo bind: warning: no %s beside %s (%s): it must stand there or on the DLL search path\n",
                     dll.c_str(), shown.c_str(), Printable(beside).c_str());
    }
}

}  // namespace

int Bind(const Options& o) {
  const std::string path = OneHost(o);
  if (!o.output_given && !o.dry_run)
    Fail(2, "needs -o OUT (the file to write), --in-place, or -n to print what would be bound");
  const std::vector<std::string> names = ChosenNames(o);
  const served::Targets targets = ChosenTargets(o);
  const pe::Routes routes = served::Routed(names, o.direct, targets);
  const InputFile in(path, InputFile::kPeFile);
  const pe::BindResult r = BindHost(o, path, pe::View(in.data(), in.size()), routes);
  const bool bridged = Bridged(r);
  const std::vector<std::string> needed = NeededBeside(o.output, targets, bridged);
  const std::vector<std::pair<std::string, std::string>> copies =
      o.with_dll ? DllCopies(path, o.output, needed) : std::vector<std::pair<std::string, std::string>>{};
  if (!o.dry_run) WriteBound(o, path, r, copies);
  if (!o.quiet) {
    // With "-o -" the report goes to standard error, beside the host.
    PrintBindReport(o.output.empty() && !o.dry_run ? stderr : stdout, o, path, r, targets, bridged);
    ReportWritten();
  }
  WarnAfterBind(o, path, r, needed);
  return 0;
}

int Unbind(const Options& o) {
  const std::string path = OneHost(o);
  if (!o.output_given && !o.dry_run) Fail(2, "needs -o OUT (the file to write), or --in-place");
  const std::string& target = o.output;  // empty: standard output, and the report goes to standard error
  const InputFile in(path, InputFile::kPeFile);
  const pe::UnbindResult original = ResultOrRefusal(path, [&] { return pe::Unbind(pe::View(in.data(), in.size())); });
  if (o.dry_run) {
    std::printf("would write %s: the original of %s; wrote nothing (--dry-run)\n", Shown(target).c_str(),
                Printable(path).c_str());
    ReportWritten();
    return 0;
  }
  Output out(target);
  out.TakeModeOf(path);
  original.Emit([&](const std::uint8_t* p, std::size_t n) { out.Write(reinterpret_cast<const char*>(p), n); });
  out.Commit();
  std::fprintf(target.empty() ? stderr : stdout, "wrote %s: the original of %s\n", Shown(target).c_str(),
               Printable(path).c_str());
  ReportWritten();
  return 0;
}

}  // namespace mirelo_cli
