// The tool's policy on a host's imports: what mirelo.dll serves, which
// sensitive imports stay with the system, and where bind sends a slot.
#include "served.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "mirelo/export_list.h"
#include "record.h"  // IsBoundByMirelo

namespace mirelo_cli {

namespace {

using mirelo::names::kRows;
using mirelo::names::Row;

// mirelo.dll's own export: the one row of no system function, which takes
// no arguments, so that a bind by path may name it to load mirelo.dll first.
constexpr const Row& OwnExport() {
  std::size_t at = 0;
  while (kRows[at].system) ++at;
  return kRows[at];
}
static_assert(OwnExport().Exported() && OwnExport().bytes == 0, "mirelo.dll's own export takes no arguments");

// The rows whose names bind takes: the served ones by ordinal, then the
// bridge's own.
const std::vector<const Row*>& Takeable() {
  static const std::vector<const Row*> rows = [] {
    std::vector<const Row*> v;
    for (int ordinal = 1; ordinal <= mirelo::names::kExportCount; ++ordinal)
      for (const Row& r : kRows)
        if (r.ordinal == ordinal && r.system) v.push_back(&r);
    for (const Row& r : kRows)
      if (!r.Exported()) v.push_back(&r);
    return v;
  }();
  return rows;
}

// The row of `name`, spelled as the system spells it, or null.
const Row* RowOf(std::string_view name) {
  const Row* const end = kRows + mirelo::names::kRowCount;
  const Row* const row = std::find_if(kRows, end, [name](const Row& r) { return name == r.name; });
  return row == end ? nullptr : row;
}

const char* const kUnservedSensitive[] = {
    // the UTF-16 and locale-name forms of the served functions
    "CompareStringW", "CompareStringEx", "GetLocaleInfoW", "GetLocaleInfoEx", "CharUpperW", "CharLowerW",
    "CharUpperBuffW", "CharLowerBuffW", "IsCharAlphaW", "IsCharUpperW", "IsCharLowerW", "CharToOemW", "OemToCharW",
    "CharToOemBuffW", "OemToCharBuffW",
    // comparison, classification and mapping
    "lstrcmpA", "lstrcmpiA", "lstrcmpW", "lstrcmpiW", "IsCharAlphaNumericA", "IsCharAlphaNumericW", "CharNextA",
    "CharPrevA", "CharNextExA", "CharPrevExA", "GetStringTypeA", "GetStringTypeW", "GetStringTypeExA",
    "GetStringTypeExW", "LCMapStringA", "LCMapStringW", "LCMapStringEx", "FoldStringA", "FoldStringW",
    "IsDBCSLeadByte", "IsDBCSLeadByteEx",
    // formats
    "GetDateFormatA", "GetDateFormatW", "GetTimeFormatA", "GetTimeFormatW", "GetNumberFormatA", "GetNumberFormatW",
    "GetCurrencyFormatA", "GetCurrencyFormatW", "EnumDateFormatsA", "EnumTimeFormatsA", "EnumCalendarInfoA",
    // code pages and locale identity
    "GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "GetConsoleCP", "GetConsoleOutputCP",
    "GetUserDefaultLCID", "GetSystemDefaultLCID", "GetThreadLocale", "SetThreadLocale", "GetUserDefaultUILanguage",
    "GetSystemDefaultUILanguage", "GetUserDefaultLocaleName", "EnumSystemLocalesA", "IsValidLocale",
    "IsValidCodePage", "SetLocaleInfoA",
};

std::string Lower(std::string_view v) {
  std::string s(v);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool InList(const char* const* list, std::size_t n, std::string_view name) {
  return std::any_of(list, list + n, [&](const char* s) { return name == s; });
}

}  // namespace

const char* const kOwnExportName = OwnExport().name;

bool IsServedName(std::string_view name) {
  const Row* r = RowOf(name);
  return r != nullptr && r->Exported() && r->system;
}
bool IsBridgeOnlyName(std::string_view name) {
  const Row* r = RowOf(name);
  return r != nullptr && !r->Exported();
}
bool IsRoutedName(std::string_view name) {
  const Row* r = RowOf(name);
  return r != nullptr && r->Exported() && r->Bridged();
}
bool IsConversionName(std::string_view name) {
  const Row* r = RowOf(name);
  return r != nullptr && r->family == mirelo::names::Family::kConversion;
}

std::string ServedNameLines(std::string lead, std::size_t width) {
  std::string text = std::move(lead);
  std::size_t line = 0;  // where the last line starts
  const char* separator = "";
  for (const Row& r : kRows) {
    if (!r.Exported() || !r.system) continue;
    // A name stays on the line where it fits with the comma after it.
    const std::size_t length = text.size() - line + std::strlen(separator) + std::strlen(r.name) + 1;
    if (*separator != '\0' && length > width) {
      text += ",\n";
      line = text.size();
    } else {
      text += separator;
    }
    text += r.name;
    separator = ", ";
  }
  return text;
}

bool IsUnservedSensitiveName(std::string_view name) {
  return InList(kUnservedSensitive, sizeof kUnservedSensitive / sizeof kUnservedSensitive[0], name);
}

bool IsSystemTextDll(std::string_view dll) {
  const std::string l = Lower(dll);
  return l == "kernel32.dll" || l == "user32.dll" || l == "kernel32" || l == "user32";
}

namespace {

// A DLL name without the folder that a path gives it.
std::string BaseName(std::string_view dll) {
  const std::size_t slash = dll.find_last_of("\\/");
  return Lower(slash == std::string_view::npos ? dll : dll.substr(slash + 1));
}

// Whether `dll`, with or without its folder and its ".dll", names the
// DLL `name` (which ends in ".dll").
bool Names(std::string_view dll, std::string_view name) {
  const std::string l = BaseName(dll);
  return l == name || l == name.substr(0, name.size() - 4);
}

}  // namespace

bool IsMireloDll(std::string_view dll) { return Names(dll, kMireloDll); }

bool IsBridgeDll(std::string_view dll) { return Names(dll, kBridgeDll); }

bool IsOwnDll(std::string_view dll) { return IsMireloDll(dll) || IsBridgeDll(dll) || Names(dll, kReachDll); }

Targets TargetsUnder(std::string dir) {
  constexpr std::size_t kMaxPath = 259;  // MAX_PATH less its zero
  std::replace(dir.begin(), dir.end(), '/', '\\');
  const bool drive = dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) != 0 && dir[1] == ':' &&
                     dir[2] == '\\';
  const bool share = dir.size() >= 5 && dir.compare(0, 2, "\\\\") == 0 && dir.find('\\', 2) != std::string::npos;
  if (!drive && !share) throw std::invalid_argument("--dll-dir '" + dir + "' is not an absolute Windows folder (C:\\dir)");
  for (std::size_t i = 0; i < dir.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(dir[i]);
    if (c < 0x20 || c > 0x7E || std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos ||
        (c == ':' && i != 1))
      throw std::invalid_argument("--dll-dir '" + dir + "' holds a character that a DLL name cannot hold");
  }
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  if (dir.back() != '\\') dir += '\\';
  Targets t;
  t.mirelo = dir + kMireloDll;
  t.bridge = dir + kBridgeDll;
  t.reach = dir + kReachDll;
  t.by_path = true;
  if (t.bridge.size() > kMaxPath)  // the longest of the three names
    throw std::invalid_argument("--dll-dir: the path " + t.bridge + " is longer than the " + std::to_string(kMaxPath) +
                                " characters a loader takes");
  return t;
}

ImportReport ListImports(const pe::Image& image, pe::View file) {
  ImportReport r;
  r.bound_by_mirelo = pe::IsBoundByMirelo(image, file);
  r.served = r.system_ordinal = r.unserved = pe::ImportUses(image.imports);
  for (std::size_t k = 0; k < image.imports.size(); ++k) {
    const pe::ImportDescriptor& d = image.imports[k];
    for (std::size_t i = 0; i < d.thunks.size(); ++i) {
      const pe::ImportThunk& t = d.thunks[i];
      if (!t.names_known) {
        if (r.unknown_names.empty() || r.unknown_names.back() != d.dll) r.unknown_names.emplace_back(d.dll);
      } else if (t.by_ordinal) {
        if (IsSystemTextDll(d.dll)) r.system_ordinal.Add(k, i);
      } else if (IsServedName(t.name) || IsBridgeOnlyName(t.name)) {
        r.served.Add(k, i);
      } else if (IsUnservedSensitiveName(t.name) && !IsMireloDll(d.dll) && !IsBridgeDll(d.dll)) {
        r.unserved.Add(k, i);
      }
    }
  }
  r.may_resolve_at_run_time = r.served.empty() && pe::MayResolveAtRunTime(image);
  return r;
}

namespace {

// The edit distance of two names, without regard to case.
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The name that bind takes for `name`, in its own spelling, or an
// std::invalid_argument that says why there is none.
std::string TakenName(const std::string& name, bool direct) {
  const std::vector<const Row*>& rows = Takeable();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row* r) { return Lower(r->name) == Lower(name); });
  if (row != rows.end()) {
    if (direct && !(*row)->Exported())
      throw std::invalid_argument("'" + name + "' is answered by mirelo-bridge.dll, which --direct leaves out");
    return (*row)->name;
  }
  if (Lower(name) == Lower(kOwnExportName))
    throw std::invalid_argument("'" + name + "' cannot be bound: the system exports no function of that name, so no "
                                "host imports it from KERNEL32 or USER32 (a host built against mirelo.h imports it "
                                "from mirelo.dll already)");
  std::string nearest;
  std::size_t best = 4;  // a typo, not another name
  for (const Row* r : rows) {
    const std::size_t d = Distance(name, r->name);
    if (d < best) {
      best = d;
      nearest = r->name;
    }
  }
  throw std::invalid_argument("'" + name + "' is not one of the names mirelo.dll and its bridge serve" +
                              (nearest.empty() ? std::string() : "; did you mean '" + nearest + "'?"));
}

}  // namespace

std::vector<std::string> SelectNames(const std::vector<std::string>& only, const std::vector<std::string>& except,
                                     bool direct) {
  std::vector<std::string> chosen(only.size()), left_out(except.size());
  const auto taken = [direct](const std::string& n) { return TakenName(n, direct); };
  std::transform(only.begin(), only.end(), chosen.begin(), taken);
  std::transform(except.begin(), except.end(), left_out.begin(), taken);
  std::vector<std::string> names;
  for (const Row* r : Takeable()) {
    const bool wanted = only.empty() || std::find(chosen.begin(), chosen.end(), r->name) != chosen.end();
    if ((r->Exported() || !direct) && wanted && std::find(left_out.begin(), left_out.end(), r->name) == left_out.end())
      names.emplace_back(r->name);
  }
  return names;
}

pe::Routes Routed(const std::vector<std::string>& names, bool direct, const Targets& targets) {
  pe::Routes routes;
  routes.by_name = [&names, &targets, direct](std::string_view dll, std::string_view name) -> std::string_view {
    if (!IsSystemTextDll(dll) || std::find(names.begin(), names.end(), name) == names.end()) return {};
    const Row* r = RowOf(name);
    if (!direct && r != nullptr && r->Bridged()) return targets.bridge;
    return targets.mirelo;
  };
  routes.watches_ordinals = IsSystemTextDll;
  routes.takes = "the chosen names from KERNEL32 or USER32";
  if (targets.by_path && !direct)
    routes.load_first.push_back({targets.mirelo, static_cast<std::uint16_t>(OwnExport().ordinal)});
  return routes;
}

}  // namespace mirelo_cli
