// The host commands: what a built host imports, binding its imports to
// mirelo.dll, and undoing that.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bind.h"
#include "cli.h"
#include "image.h"
#include "served.h"
#include "unbind.h"

namespace mirelo_cli {
namespace {

// A name from an untrusted file as a JSON string: bytes outside ASCII
// stand as \u00XX.
std::string JsonString(std::string_view s) {
  std::string out = "\"";
  // The unsigned type matters: with a signed char, byte 0xE9 would be negative and reach the %04x
  // below as ffffffe9 instead of 00e9.
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    }
  }
  return out + "\"";
}

// Zero-padded to eight digits so that slots line up in the text reports: 0xE130 gives 0x0000E130.
// The JSON report writes the same value in decimal instead.
std::string HexWord(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

std::string SlotText(const pe::ImportUse& u) { return "slot " + HexWord(u.slot_rva); }

// For the commands that take exactly one file. None and several are both usage failures, code 2,
// where a file that can't be handled gives code 1.
std::string OneHost(const Options& o) {
  if (o.args.size() != 1) Fail(2, "takes one HOST file");
  return o.args[0];
}


// A report on standard output that did not arrive fails the command; the
// file it reports on stays, since it is whole.
void ReportWritten() {
  // Standard output is buffered, so a full disk or closed pipe may show up only at the flush.
  // ferror also catches a write that failed earlier, even when the last flush succeeds.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    Fail(1, std::string("cannot write the report to standard output: ") + std::strerror(errno));
}

// `name` in the folder of `path`, written with the separator that `path`
// uses (a Windows path under Wine keeps its backslashes).
std::string Beside(const std::string& path, const std::string& name) {
  // Both separators count, and the cut keeps the one found: C:\app\host.exe with mirelo.dll gives
  // C:\app\mirelo.dll, and out/host.exe gives out/mirelo.dll. A path with no separator yields the
  // bare name, which means the current folder.
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return name;
  return path.substr(0, slash + 1) + name;
}

// --with-dll: where each DLL in `needed` that is not beside `target` yet
// is to be copied from, found before anything is written.
std::vector<std::pair<std::string, std::string>> DllCopies(const std::string& target,
                                                           const std::vector<std::string>& needed) {
  // Only the list of copies is made here; Bind carries it out once the host is written. A DLL that
  // is found nowhere therefore fails the command before the host's output is opened.
  const std::vector<std::string> places = DllPlaces();
  std::vector<std::pair<std::string, std::string>> copies;  // from, to
  for (const std::string& dll : needed) {
    const std::string beside = Beside(target, dll);
    // A DLL already beside the target is left as it is, whatever its contents, so --with-dll
    // doesn't replace one.
    if (FileExists(beside)) continue;
    const std::string in_place = "/" + dll;
    // The first folder that has the file wins, so the order of DllPlaces decides which copy is
    // used. Each DLL is looked up by itself, and two of them may come from different folders.
    const auto from = std::find_if(places.begin(), places.end(),
                                   [&](const std::string& place) { return FileExists(place + in_place); });
    if (from == places.end()) {
      std::string why = "--with-dll: no " + dll + " in ";
      for (std::size_t i = 0; i < places.size(); ++i) why += (i == 0 ? "" : ", ") + places[i];
      Fail(1, why + " (MIRELO_DLL_DIR names another folder)");
    }
    copies.emplace_back(*from + in_place, beside);
  }
  return copies;
}

// The copy also takes the mode of its source. Commit comes last, after the whole file has been
// passed to Write.
void CopyFile(const std::string& from, const std::string& to) {
  const InputFile source(from);
  Output out(to);
  out.TakeModeOf(from);
  out.Write(reinterpret_cast<const char*>(source.data()), source.size());
  out.Commit();
}

// The image or a one-line refusal that names the file.
template <class F>
auto ResultOrRefusal(const std::string& path, F&& f) -> decltype(f()) {
  // Only a FormatError is turned into a Failure, with code 1; other exceptions pass through
  // unchanged. Imports relies on this, since its loop catches Failure to go on with the next host.
  try {
    return f();
  } catch (const pe::FormatError& e) {
    Fail(1, path + ": " + e.what());  // escaped where it is printed
  }
}

// Returns one object with no newline after it, so that Imports can put a comma between objects or
// end the output itself.
std::string ImportsJson(const std::string& path, const pe::Image& img, const ImportReport& r) {
  std::string j = "{\n  \"file\": " + JsonString(path) + ",\n  \"kind\": \"" + (img.IsDll() ? "dll" : "exe") +
                  "\",\n  \"bound_by_mirelo\": " + (r.bound_by_mirelo ? "true" : "false") + ",\n  \"served\": [";
  // Writes the entries and the closing bracket; the caller has already written the key and the
  // opening one. An empty list closes on the same line, as []. The flag adds the "mirelo" key,
  // which tells an import already pointing at mirelo's DLLs from one still pointing at the
  // system's.
  const auto list = [&](const std::vector<pe::ImportUse>& uses, bool served) {
    for (std::size_t i = 0; i < uses.size(); ++i) {
      const pe::ImportUse& u = uses[i];
      j += i == 0 ? "\n    {" : ",\n    {";
      j += "\"dll\": " + JsonString(u.dll) + ", ";
      // An import by ordinal has no name to show, so an entry carries either "ordinal" or "name",
      // and a reader of the JSON must expect both forms.
      if (u.by_ordinal)
        j += "\"ordinal\": " + std::to_string(u.ordinal) + ", ";
      else
        j += "\"name\": " + JsonString(u.name) + ", ";
      j += "\"slot_rva\": " + std::to_string(u.slot_rva);
      if (served) j += std::string(", \"mirelo\": ") + (IsMireloDll(u.dll) || IsBridgeDll(u.dll) ? "true" : "false");
      j += "}";
    }
    j += uses.empty() ? "]" : "\n  ]";
  };
  list(r.served, true);
  j += ",\n  \"by_ordinal\": [";
  list(r.system_ordinal, false);
  j += ",\n  \"unserved\": [";
  list(r.unserved, false);
  j += ",\n  \"names_unknown\": [";
  for (std::size_t i = 0; i < r.unknown_names.size(); ++i) j += (i == 0 ? "" : ", ") + JsonString(r.unknown_names[i]);
  j += std::string("],\n  \"may_resolve_at_run_time\": ") + (r.may_resolve_at_run_time ? "true" : "false") + "\n}";
  return j;
}

std::string ImportsText(const std::string& path, const pe::Image& img, const ImportReport& r) {
  std::string t = Printable(path) + ": 32-bit " + (img.IsDll() ? "DLL" : "program") +
                  (r.bound_by_mirelo ? ", bound by mirelo" : "") + "\n";
  // One buffer serves each table row in turn. snprintf cuts a row at 255 characters, so a very
  // long name from the file can't run past its end.
  char line[256];
  t += "served by mirelo.dll or its bridge (" + std::to_string(r.served.size()) + "):\n";
  for (const pe::ImportUse& u : r.served) {
    // The last column tells where the import points now. The tests run in order: mirelo.dll, then
    // the bridge, then a system DLL that bind would move, and what remains is a DLL that bind
    // doesn't rewrite.
    std::snprintf(line, sizeof line, "  %-24s %-17s %s  %s\n", std::string(u.name).c_str(), Printable(u.dll).c_str(),
                  SlotText(u).c_str(), IsMireloDll(u.dll)    ? kMireloDll
                                       : IsBridgeDll(u.dll)  ? kBridgeDll
                                       : IsSystemTextDll(u.dll) ? "the system's; bind moves it"
                                                                : "the system's; not a DLL that bind rewrites");
    t += line;
  }
  if (!r.system_ordinal.empty()) {
    t += "imported by ordinal, left with the system (" + std::to_string(r.system_ordinal.size()) + "):\n";
    for (const pe::ImportUse& u : r.system_ordinal) {
      // The # and a 23-wide number fill the same 24 columns as the names in the other tables,
      // which keeps the DLL and slot columns aligned.
      std::snprintf(line, sizeof line, "  #%-23u %-17s %s\n", unsigned{u.ordinal}, Printable(u.dll).c_str(),
                    SlotText(u).c_str());
      t += line;
    }
  }
  t += "not served: still the system's settings (" + std::to_string(r.unserved.size()) + "):\n";
  for (const pe::ImportUse& u : r.unserved) {
    std::snprintf(line, sizeof line, "  %-24s %-17s %s\n", std::string(u.name).c_str(), Printable(u.dll).c_str(), SlotText(u).c_str());
    t += line;
  }
  for (const std::string& dll : r.unknown_names)
    t += "names unknown: " + Printable(dll) + " is bound and has no lookup table\n";
  if (r.may_resolve_at_run_time)
    t += "it imports GetProcAddress and few names besides: it may find the functions it calls at run time\n"
         "(a packed program), where neither bind nor run reaches\n";
  return t;
}

}  // namespace

Targets ChosenTargets(const Options& o) {
  // Without a folder the default Targets stand. A folder that TargetsUnder rejects with
  // invalid_argument is reported as bad usage, code 2, not as a failure of the file.
  if (o.dll_dir.empty()) return Targets{};
  try {
    return TargetsUnder(o.dll_dir);
  } catch (const std::invalid_argument& e) {
    Fail(2, e.what());
  }
}

std::vector<std::string> ChosenNames(const Options& o) {
  // SelectNames reports a bad choice by invalid_argument, which becomes a usage failure here, with
  // the exception's own text as the message.
  try {
    return SelectNames(o.only, o.except, o.direct);
  } catch (const std::invalid_argument& e) {
    Fail(2, e.what());
  }
}

int Imports(const Options& o) {
  if (o.args.empty()) Fail(2, "takes one or more HOST files");
  // One host gets its report; several get one each (a JSON array), and
  // one that is refused is named on standard error while the rest go on.
  const bool several = o.args.size() > 1;
  Output out(o.output);
  int status = 0;
  std::string reports;
  for (const std::string& path : o.args) {
    try {
      const InputFile in(path);
      const pe::View file(in.data(), in.size());
      const pe::Image img = ResultOrRefusal(path, [&] { return pe::ReadImage(file); });
      const ImportReport report = ListImports(img, file);
      // The separator goes before a report, and only if an earlier one exists. A refused host adds
      // nothing, so with the second of three refused the JSON still has one comma between two
      // objects.
      if (!reports.empty()) reports += o.json ? ",\n" : "\n";
      reports += o.json ? ImportsJson(path, img, report) : ImportsText(path, img, report);
    } catch (const Failure& f) {
      // A single host's failure keeps its own code and ends the command before anything is passed
      // to Write. With several, the refusal is printed, the status becomes 1 and the other reports
      // are still written.
      if (!several) throw;
      std::fprintf(stderr, "mirelo imports: %s\n", Printable(f.message).c_str());
      status = 1;
    }
  }
  // The brackets depend on how many hosts were asked for, not on how many succeeded: two hosts
  // with one refused give an array of one object, and with both refused an empty array.
  if (o.json) reports = several ? "[\n" + reports + "\n]\n" : reports + "\n";
  out.Write(reports);
  out.Commit();
  return status;
}

void WarnDirectConversions(const char* command) {
  // Standard error, because standard output may be carrying the bound image itself.
  std::fprintf(stderr,
               "mirelo %s: warning: MultiByteToWideChar and WideCharToMultiByte now serve code pages 0 and 1257 "
               "only; a host that converts with CP_OEMCP, CP_UTF8 or another code page gets 0 "
               "(without --direct they go through mirelo-bridge.dll, which hands those to the system)\n",
               command);
}

int Bind(const Options& o) {
  const std::string path = OneHost(o);
  // An empty output means standard output, so emptiness can't tell whether -o was given; the
  // separate flag does. A dry run needs no output at all.
  if (!o.output_given && !o.dry_run) Fail(2, "needs -o OUT (the file to write), or -n to print what would be bound");
  const std::string& target = o.output;  // empty: standard output
  const std::string shown = target.empty() ? std::string("standard output") : Printable(target);
  // Names and targets are settled before the host is opened, so a bad option is reported as usage
  // even when the file is also unreadable.
  const std::vector<std::string> names = ChosenNames(o);
  const Targets targets = ChosenTargets(o);
  const InputFile in(path);
  const pe::View file(in.data(), in.size());
  const pe::BindResult r = ResultOrRefusal(path, [&] {
    // Bound, mirelo's own DLLs would send their calls back to themselves.
    const std::string_view own = pe::ExportName(pe::ReadImage(file), file);
    if (IsMireloDll(own) || IsBridgeDll(own)) pe::Refuse(std::string(own) + " is mirelo's own DLL and is never bound");
    return pe::Bind(file, Routed(names, o.direct, targets), o.strip_signature);
  });
  bool conversions = false, bridged = false;
  for (const pe::ImportUse& u : r.bound) {
    const bool bridge = IsBridgeDll(u.to);
    bridged = bridged || bridge;
    // Only conversions that bypass the bridge call for the warning. WideCharToMultiByte sent to
    // the bridge sets bridged alone; sent straight to mirelo.dll it sets conversions.
    conversions = conversions || (!bridge && (u.name == "MultiByteToWideChar" || u.name == "WideCharToMultiByte"));
  }
  std::vector<std::string> needed;  // the DLLs that must stand beside OUT
  // Stays empty when the DLLs are named by path or the image goes to standard output, as there is
  // then no folder beside OUT to fill or check. --with-dll then copies nothing.
  if (!targets.by_path && !target.empty()) {
    needed.emplace_back(kMireloDll);
    if (bridged) needed.emplace_back(kBridgeDll);
  }
  if (!o.dry_run) {
    // This must come before the Output below: a missing DLL has to stop the command while the
    // target is still untouched.
    const std::vector<std::pair<std::string, std::string>> copies =
        o.with_dll ? DllCopies(target, needed) : std::vector<std::pair<std::string, std::string>>{};
    Output out(target);
    out.TakeModeOf(path);
    r.Emit([&](const std::uint8_t* p, std::size_t n) { out.Write(reinterpret_cast<const char*>(p), n); });
    out.Commit();
    // The DLLs follow the committed host, so a copy that fails makes the command fail but leaves
    // the bound host in place.
    for (const auto& [from, to] : copies) CopyFile(from, to);
  }
  std::string report;
  if (r.rebound) report += Printable(path) + " was bound by mirelo: bound again from its original\n";
  report += std::string(o.dry_run ? "would bind " : "bound ") + std::to_string(r.bound.size()) + " import" +
            (r.bound.size() == 1 ? "" : "s") + ":\n";
  for (const pe::ImportUse& u : r.bound)
    report += "  " + Printable(u.dll) + " " + Printable(u.name) + " -> " + std::string(u.to) + "  (" + SlotText(u) + ")\n";
  if (r.overwritten != 0)
    report += std::string(o.dry_run ? "would overwrite " : "overwrote ") + std::to_string(r.overwritten) +
              " non-zero byte" + (r.overwritten == 1 ? "" : "s") +
              " after the section table, which nothing refers to (kept for unbind)\n";
  for (const pe::ImportUse& u : r.left_by_ordinal)
    report += "left alone: " + Printable(u.dll) + " #" + std::to_string(u.ordinal) + " (by ordinal)  (" + SlotText(u) + ")\n";
  const std::string dlls = bridged ? std::string("mirelo.dll and ") + kBridgeDll : std::string("mirelo.dll");
  // The dry run is tested first, because its target may be empty and would otherwise be reported
  // as written to standard output.
  if (o.dry_run)
    report += "wrote nothing (--dry-run)\n";
  else if (targets.by_path)
    report += "wrote " + shown + "; " + dlls + " must stand in " + Printable(o.dll_dir) + ", by the paths it names\n";
  else
    report += "wrote " + shown + "\n";
  if (!o.quiet) {
    // When the image itself goes to standard output, the report moves to standard error so as not
    // to mix with its bytes. A dry run writes no image, so its report can stay on standard output.
    std::fputs(report.c_str(), target.empty() && !o.dry_run ? stderr : stdout);
    ReportWritten();
  }
  if (r.signature_removed && !o.dry_run)
    std::fprintf(stderr, "mirelo bind: the signature is gone: %s is no longer signed\n", shown.c_str());
  if (conversions) WarnDirectConversions("bind");
  // Checked after the copies, so DLLs just placed by --with-dll raise no warning. A missing one
  // doesn't change the exit code, since the loader may still find it on its search path.
  if (!o.dry_run)
    for (const std::string& dll : needed) {
      const std::string beside = Beside(target, dll);
      if (!FileExists(beside))
        std::fprintf(stderr, "mirelo bind: warning: no %s beside %s (%s): it must stand there or on the DLL search path\n",
                     dll.c_str(), shown.c_str(), Printable(beside).c_str());
    }
  return 0;
}

int Unbind(const Options& o) {
  const std::string path = OneHost(o);
  if (!o.output_given) Fail(2, "needs -o OUT (the file to write)");
  const std::string& target = o.output;  // empty: standard output, and the report goes to standard error
  const InputFile in(path);
  // The original is worked out in full before the Output is made, so a file that can't be unbound
  // is refused without touching the target.
  const pe::UnbindResult original = ResultOrRefusal(path, [&] { return pe::Unbind(pe::View(in.data(), in.size())); });
  Output out(target);
  out.TakeModeOf(path);
  original.Emit([&](const std::uint8_t* p, std::size_t n) { out.Write(reinterpret_cast<const char*>(p), n); });
  out.Commit();
  std::fprintf(target.empty() ? stderr : stdout, "wrote %s: the original of %s\n",
               target.empty() ? "standard output" : Printable(target).c_str(), Printable(path).c_str());
  ReportWritten();
  return 0;
}

}  // namespace mirelo_cli
