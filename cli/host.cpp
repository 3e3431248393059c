// The host commands: what a built host imports, binding its imports to
// mirelo.dll, and undoing that.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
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

std::string HexWord(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

std::string SlotText(const pe::ImportUse& u) { return "slot " + HexWord(u.slot_rva); }

std::string OneHost(const Options& o) {
  if (o.args.size() != 1) Fail(2, "takes one HOST file");
  return o.args[0];
}

std::string NeedOutput(const Options& o) {
  if (o.output.empty()) Fail(2, "needs -o OUT (the file to write)");
  return o.output;
}

// A report on standard output that did not arrive fails the command; the
// file it reports on stays, since it is whole.
void ReportWritten() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    Fail(1, std::string("cannot write the report to standard output: ") + std::strerror(errno));
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The image or a one-line refusal that names the file.
template <class F>
auto ResultOrRefusal(const std::string& path, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const pe::FormatError& e) {
    Fail(1, path + ": " + e.what());  // escaped where it is printed
  }
}

void ImportsJson(const std::string& path, const pe::Image& img, const ImportReport& r, Output& out) {
  std::string j = "{\n  \"file\": " + JsonString(path) + ",\n  \"kind\": \"" + (img.IsDll() ? "dll" : "exe") +
                  "\",\n  \"bound_by_mirelo\": " + (r.bound_by_mirelo ? "true" : "false") + ",\n  \"served\": [";
  const auto list = [&](const std::vector<pe::ImportUse>& uses, bool served) {
    for (std::size_t i = 0; i < uses.size(); ++i) {
      const pe::ImportUse& u = uses[i];
      j += i == 0 ? "\n    {" : ",\n    {";
      j += "\"dll\": " + JsonString(u.dll) + ", ";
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
  j += std::string("],\n  \"may_resolve_at_run_time\": ") + (r.may_resolve_at_run_time ? "true" : "false") + "\n}\n";
  out.Write(j);
}

void ImportsText(const std::string& path, const pe::Image& img, const ImportReport& r, Output& out) {
  std::string t = Printable(path) + ": 32-bit " + (img.IsDll() ? "DLL" : "program") +
                  (r.bound_by_mirelo ? ", bound by mirelo" : "") + "\n";
  char line[256];
  t += "served by mirelo.dll or its bridge (" + std::to_string(r.served.size()) + "):\n";
  for (const pe::ImportUse& u : r.served) {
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
  out.Write(t);
}

}  // namespace

Targets ChosenTargets(const Options& o) {
  if (o.dll_dir.empty()) return Targets{};
  try {
    return TargetsUnder(o.dll_dir);
  } catch (const std::invalid_argument& e) {
    Fail(2, e.what());
  }
}

std::vector<std::string> ChosenNames(const Options& o) {
  try {
    return SelectNames(o.only, o.except, o.direct);
  } catch (const std::invalid_argument& e) {
    Fail(2, e.what());
  }
}

int Imports(const Options& o) {
  const std::string path = OneHost(o);
  const InputFile in(path);
  const pe::View file(in.data(), in.size());
  const pe::Image img = ResultOrRefusal(path, [&] { return pe::ReadImage(file); });
  const ImportReport report = ListImports(img, file);
  Output out(o.output);
  if (o.json)
    ImportsJson(path, img, report, out);
  else
    ImportsText(path, img, report, out);
  out.Commit();
  return 0;
}

int Bind(const Options& o) {
  const std::string path = OneHost(o);
  const std::string target = NeedOutput(o);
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
  {
    Output out(target);
    r.Emit([&](const std::uint8_t* p, std::size_t n) { out.Write(reinterpret_cast<const char*>(p), n); });
    out.Commit();
  }
  std::string report;
  if (r.rebound) report += Printable(path) + " was bound by mirelo: bound again from its original\n";
  report += "bound " + std::to_string(r.bound.size()) + " import" + (r.bound.size() == 1 ? "" : "s") + ":\n";
  bool conversions = false, bridged = false;
  for (const pe::ImportUse& u : r.bound) {
    report += "  " + Printable(u.dll) + " " + Printable(u.name) + " -> " + std::string(u.to) + "  (" + SlotText(u) + ")\n";
    const bool bridge = IsBridgeDll(u.to);
    bridged = bridged || bridge;
    conversions = conversions || (!bridge && (u.name == "MultiByteToWideChar" || u.name == "WideCharToMultiByte"));
  }
  if (r.overwritten != 0)
    report += "overwrote " + std::to_string(r.overwritten) + " non-zero byte" + (r.overwritten == 1 ? "" : "s") +
              " after the section table, which nothing refers to (kept for unbind)\n";
  for (const pe::ImportUse& u : r.left_by_ordinal)
    report += "left alone: " + Printable(u.dll) + " #" + std::to_string(u.ordinal) + " (by ordinal)  (" + SlotText(u) + ")\n";
  const std::string dlls = bridged ? std::string("mirelo.dll and ") + kBridgeDll + " must stand" : "mirelo.dll must stand";
  if (targets.by_path)
    report += "wrote " + Printable(target) + "; " + dlls + " in " + Printable(o.dll_dir) + ", by the paths it names\n";
  else
    report += "wrote " + Printable(target) + "; " + dlls + " beside it or on the DLL search path\n";
  std::fputs(report.c_str(), stdout);
  ReportWritten();
  if (r.signature_removed)
    std::fprintf(stderr, "mirelo bind: the signature is gone: %s is no longer signed\n", Printable(target).c_str());
  if (conversions)
    std::fprintf(stderr,
                 "mirelo bind: warning: MultiByteToWideChar and WideCharToMultiByte now serve code pages 0 and 1257 "
                 "only; a host that converts with CP_OEMCP, CP_UTF8 or another code page gets 0 "
                 "(without --direct they go through mirelo-bridge.dll, which hands those to the system)\n");
  std::vector<std::string> needed;
  if (!targets.by_path) needed.emplace_back(kMireloDll);
  if (bridged && !targets.by_path) needed.emplace_back(kBridgeDll);
  for (const std::string& dll : needed) {
    const std::string beside = Directory(target) + "/" + dll;
    if (!FileExists(beside))
      std::fprintf(stderr, "mirelo bind: warning: no %s beside %s (%s)\n", dll.c_str(), Printable(target).c_str(),
                   Printable(beside).c_str());
  }
  return 0;
}

int Unbind(const Options& o) {
  const std::string path = OneHost(o);
  const std::string target = NeedOutput(o);
  const InputFile in(path);
  const pe::UnbindResult original = ResultOrRefusal(path, [&] { return pe::Unbind(pe::View(in.data(), in.size())); });
  Output out(target);
  original.Emit([&](const std::uint8_t* p, std::size_t n) { out.Write(reinterpret_cast<const char*>(p), n); });
  out.Commit();
  std::printf("wrote %s: the original of %s\n", Printable(target).c_str(), Printable(path).c_str());
  ReportWritten();
  return 0;
}

}  // namespace mirelo_cli
