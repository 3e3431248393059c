// The bind commands: binding a host's imports to mirelo.dll, writing it
// with the DLLs it needs, and undoing that.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bind.h"
#include "commands.h"
#include "files.h"
#include "host.h"
#include "image.h"
#include "dlls.h"
#include "json.h"
#include "names.h"
#include "own_dlls.h"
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

// The bytes past the last section other than a signature's certificates
// (an installer's payload, a self-extracting archive), and where they start.
struct Payload {
  std::uint64_t offset = 0, size = 0;
};
Payload PayloadOf(const pe::Image& img) {
  const pe::DataDirectory& cert = img.Dir(pe::kDirSecurity);
  Payload p{img.overlay_offset, img.overlay_size};
  if (cert.Size != 0 && cert.VirtualAddress >= img.overlay_offset) p.size -= std::min<std::uint64_t>(p.size, cert.Size);
  return p;
}

// HOST bound along `routes`, or a refusal that names it.
pe::BindResult BindHost(const Options& o, const std::string& path, pe::View file, const pe::Routes& routes,
                        Payload& payload) {
  return ResultOrRefusal(path, [&] {
    // Bound, mirelo's own DLLs would send their calls back to themselves.
    {
      const pe::Image img = pe::ReadImage(file);  // gone before the bind reads it again
      const std::string_view own = pe::ExportName(img, file);
      if (served::IsOwnDll(own)) pe::Refuse(std::string(own) + " is mirelo's own DLL and is never bound");
      payload = PayloadOf(img);
    }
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
      (r.bound.size() == 1 ? "" : "s") + (o.dry_run ? " of " + Printable(path) : std::string()) + ":\n");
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

// Such a program reads or copies its own file, and bound it may fail its
// own checks.
void WarnOfPayload(const std::string& path, const Payload& payload) {
  if (payload.size == 0) return;
  std::fprintf(stderr,
               "mirelo bind: warning: %s carries %llu bytes of data past its last section, at offset 0x%llX (an "
               "installer's payload or an archive?): such programs often check or copy their own file, and bound they "
               "may fail those checks or write broken copies; 'mirelo run' binds it in memory and leaves the file as it "
               "is\n",
               Printable(path).c_str(), static_cast<unsigned long long>(payload.size),
               static_cast<unsigned long long>(payload.offset));
}

// The warnings on standard error: what reading the host noted, a
// signature gone, conversions that refuse other code pages, DLLs that are
// not where the host looks.
void WarnAfterBind(const Options& o, const std::string& path, const pe::BindResult& r,
                   const std::vector<std::string>& needed, const Payload& payload) {
  const std::string shown = Shown(o.output);
  WarnOfPayload(path, payload);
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
  Payload payload;
  const pe::BindResult r = BindHost(o, path, pe::View(in.data(), in.size()), routes, payload);
  const bool bridged = Bridged(r);
  const std::vector<std::string> needed = NeededBeside(o.output, targets, bridged);
  const std::vector<std::pair<std::string, std::string>> copies =
      o.with_dll ? DllCopies(path, o.output, needed) : std::vector<std::pair<std::string, std::string>>{};
  if (!o.dry_run) WriteBound(o, path, r, copies);
  // With "-o -" the report goes to standard error, beside the host.
  std::FILE* report = o.output.empty() && !o.dry_run ? stderr : stdout;
  if (o.json)
    JsonResults::Put(report, BindJson(path, o.output, o.dry_run, r));
  else if (!o.quiet)
    PrintBindReport(report, o, path, r, targets, bridged);
  ReportWritten();
  WarnAfterBind(o, path, r, needed, payload);
  return 0;
}

int Unbind(const Options& o) {
  const std::string path = OneHost(o);
  if (!o.output_given && !o.dry_run) Fail(2, "needs -o OUT (the file to write), or --in-place");
  const std::string& target = o.output;  // empty: standard output, and the report goes to standard error
  const InputFile in(path, InputFile::kPeFile);
  const pe::UnbindResult original = ResultOrRefusal(path, [&] { return pe::Unbind(pe::View(in.data(), in.size())); });
  const std::string json = o.json ? JsonResult(path, o.dry_run ? "would unbind" : "unbound", std::string()) : "";
  if (o.dry_run) {
    if (o.json)
      JsonResults::Put(stdout, json);
    else if (!o.quiet)
      std::printf("would write %s: the original of %s; wrote nothing (--dry-run)\n", Shown(target).c_str(),
                  Printable(path).c_str());
    ReportWritten();
    return 0;
  }
  Output out(target);
  out.TakeModeOf(path);
  original.Emit([&](const std::uint8_t* p, std::size_t n) { out.Write(reinterpret_cast<const char*>(p), n); });
  out.Commit();
  if (o.json)
    JsonResults::Put(target.empty() ? stderr : stdout, json);
  else if (!o.quiet)
    std::fprintf(target.empty() ? stderr : stdout, "wrote %s: the original of %s\n", Shown(target).c_str(),
                 Printable(path).c_str());
  ReportWritten();
  return 0;
}

}  // namespace mirelo_cli
