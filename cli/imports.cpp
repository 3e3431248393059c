// The imports command: what a built host imports of the names mirelo
// serves, and of the text- and locale-sensitive ones it does not, as text
// or as JSON.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "files.h"
#include "host.h"
#include "image.h"
#include "json.h"
#include "dlls.h"
#include "report.h"
#include "tree.h"

namespace mirelo_cli {
namespace {

// The report is written out as it is formed, an entry at a time: a host
// of a million slots is not held a second time as text.
void ImportsJson(Output& out, const std::string& path, const pe::Image& img, const served::ImportReport& r,
                 bool own) {
  out.Write("{\n  \"file\": " + JsonString(path) + ",\n  \"kind\": \"" + (img.IsDll() ? "dll" : "exe") +
            "\",\n  \"mirelo_own\": " + (own ? "true" : "false") + ",\n  \"bound_by_mirelo\": " +
            (r.bound_by_mirelo ? "true" : "false") + ",\n  \"served\": [");
  const auto list = [&](const pe::ImportUses& uses, bool ours_marked) {
    bool first = true;
    for (const pe::ImportUse& u : uses) {
      const bool ours = served::IsMireloDll(u.dll) || served::IsBridgeDll(u.dll);
      out.Write(std::string(first ? "\n    " : ",\n    ") +
                JsonUse(u, ours_marked ? std::string(", \"mirelo\": ") + (ours ? "true" : "false") : std::string()));
      first = false;
    }
    out.Write(uses.empty() ? "]" : "\n  ]");
  };
  list(r.served, true);
  out.Write(",\n  \"by_ordinal\": [");
  list(r.system_ordinal, false);
  out.Write(",\n  \"unserved\": [");
  list(r.unserved, false);
  std::string j = ",\n  \"names_unknown\": [";
  for (std::size_t i = 0; i < r.unknown_names.size(); ++i) j += (i == 0 ? "" : ", ") + JsonString(r.unknown_names[i]);
  j += std::string("],\n  \"may_resolve_at_run_time\": ") + (r.may_resolve_at_run_time ? "true" : "false") + "\n}";
  out.Write(j);
}

void ImportsText(Output& out, const std::string& path, const pe::Image& img, const served::ImportReport& r,
                 bool own) {
  out.Write(Printable(path) + ": 32-bit " + (img.IsDll() ? "DLL" : "program") +
            (own ? ", mirelo's own DLL, which bind never binds" : "") + (r.bound_by_mirelo ? ", bound by mirelo" : "") +
            "\n");
  const char* system = own ? "the system's; left, as mirelo's own DLL" : "the system's; bind moves it";
  char line[256];
  const auto put = [&](int) { out.Write(line, std::strlen(line)); };  // cut at the buffer, as it is formed
  out.Write("served by mirelo.dll or its bridge (" + std::to_string(r.served.size()) + "):\n");
  for (const pe::ImportUse& u : r.served)
    put(std::snprintf(line, sizeof line, "  %-24s %-17s %s  %s\n", std::string(u.name).c_str(), Printable(u.dll).c_str(),
                      SlotText(u).c_str(), served::IsMireloDll(u.dll)    ? served::kMireloDll
                                           : served::IsBridgeDll(u.dll)  ? served::kBridgeDll
                                           : served::IsSystemTextDll(u.dll) ? system
                                                                    : "the system's; not a DLL that bind rewrites"));
  if (!r.system_ordinal.empty()) {
    out.Write("imported by ordinal, left with the system (" + std::to_string(r.system_ordinal.size()) + "):\n");
    for (const pe::ImportUse& u : r.system_ordinal)
      put(std::snprintf(line, sizeof line, "  #%-23u %-17s %s\n", unsigned{u.ordinal}, Printable(u.dll).c_str(),
                        SlotText(u).c_str()));
  }
  out.Write("not served: still the system's settings (" + std::to_string(r.unserved.size()) + "):\n");
  for (const pe::ImportUse& u : r.unserved)
    put(std::snprintf(line, sizeof line, "  %-24s %-17s %s\n", std::string(u.name).c_str(), Printable(u.dll).c_str(),
                      SlotText(u).c_str()));
  for (const std::string& dll : r.unknown_names)
    out.Write("names unknown: " + Printable(dll) + " is bound and has no lookup table\n");
  if (r.may_resolve_at_run_time)
    out.Write("it is shaped as a packed program (GetProcAddress, few names of each DLL, an entry point where the\n"
              "file holds little of its memory): it may find the functions it calls at run time, where bind and\n"
              "run --host-only do not reach (run serves its lookups)\n");
}

}  // namespace

int Imports(const Options& o) {
  if (o.args.empty()) Fail(2, "takes one or more HOST files");
  // One host gets its report; several get one each (a JSON array), and
  // one that is refused is named on standard error while the rest go on.
  std::size_t unreadable = 0;
  std::vector<Found> hosts;
  if (o.recursive)
    hosts = FilesUnder(o.command, o.args, unreadable);
  else
    std::transform(o.args.begin(), o.args.end(), std::back_inserter(hosts),
                   [](const std::string& arg) { return Found{arg}; });
  const bool several = o.recursive || hosts.size() > 1;
  Output out(o.output);
  int status = unreadable == 0 ? 0 : 1;
  bool any = false;
  if (o.json && several) out.Write("[\n");
  for (const Found& found : hosts) {
    const std::string& path = found.path;
    try {
      // A walk names the files it passes by, as bind's walk does.
      if (const char* passed = o.recursive ? PassedByWalk(found) : nullptr) {
        if (any) out.Write(o.json ? ",\n" : "\n");
        any = true;
        out.Write(o.json ? "{\"file\": " + JsonString(path) + ", \"passed_by\": " + JsonString(passed) + "}"
                         : "passed by " + Printable(path) + ": " + passed + "\n");
        continue;
      }
      const InputFile in(path, InputFile::kPeFile);
      const pe::View file(in.data(), in.size());
      const pe::Image img = ResultOrRefusal(path, [&] { return pe::ReadImage(file); });
      const served::ImportReport report = served::ListImports(img, file);
      const bool own = served::IsOwnDll(pe::ExportName(img, file));
      if (any) out.Write(o.json ? ",\n" : "\n");
      any = true;
      if (o.json)
        ImportsJson(out, path, img, report, own);
      else
        ImportsText(out, path, img, report, own);
    } catch (const Failure& f) {
      if (!several) throw;
      std::fprintf(stderr, "mirelo imports: %s\n", Printable(f.message).c_str());
      status = 1;
    }
  }
  if (o.json) out.Write(several ? "\n]\n" : "\n");
  out.Commit();
  return status;
}

}  // namespace mirelo_cli
