// The tool's policy on a host's imports: what mirelo.dll serves, which
// sensitive imports stay with the system, and where bind sends a slot.
#include "served.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "record.h"  // IsBoundByMirelo

namespace mirelo_cli {

// Names are matched exactly, case included. The order here is also the order in which SelectNames
// returns them.
const char* const kServedNames[] = {
    "MultiByteToWideChar", "WideCharToMultiByte", "OemToCharBuffA", "OemToCharA",   "IsCharUpperA",
    "IsCharLowerA",        "IsCharAlphaA",        "GetUserDefaultLangID",          "GetSystemDefaultLangID",
    "GetLocaleInfoA",      "CompareStringA",      "CharUpperBuffA", "CharUpperA",   "CharToOemBuffA",
    "CharToOemA",          "CharLowerBuffA",      "CharLowerA",
};
const std::size_t kServedCount = sizeof kServedNames / sizeof kServedNames[0];
// Adding or dropping a name stops the build until this count is changed too.
static_assert(sizeof kServedNames / sizeof kServedNames[0] == 17, "every export but GetANSICharset");

// SelectNames offers these only without `direct`, and Routed then sends them to the bridge. All
// five also stand in kUnservedSensitive, so a caller that tests both lists has to ask for these
// first, as ListImports does.
const char* const kBridgeOnlyNames[] = {
    "GetACP", "GetThreadLocale", "GetUserDefaultLCID", "GetSystemDefaultLCID", "GetLocaleInfoW",
};
const std::size_t kBridgeOnlyCount = sizeof kBridgeOnlyNames / sizeof kBridgeOnlyNames[0];

namespace {

// Served names whose calls the bridge hands to mirelo.dll or the system.
const char* const kRoutedNames[] = {"MultiByteToWideChar", "WideCharToMultiByte", "GetLocaleInfoA"};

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

// The cast to unsigned char matters: std::tolower is undefined for a negative value other than
// EOF, which a plain char above 0x7F can be.
std::string Lower(std::string_view v) {
  std::string s(v);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool InList(const char* const* list, std::size_t n, std::string_view name) {
  return std::any_of(list, list + n, [&](const char* s) { return name == s; });
}

}  // namespace

bool IsServedName(std::string_view name) { return InList(kServedNames, kServedCount, name); }
bool IsBridgeOnlyName(std::string_view name) { return InList(kBridgeOnlyNames, kBridgeOnlyCount, name); }
// Each routed name is a served name as well, so with `direct` it still has mirelo.dll to go to.
bool IsRoutedName(std::string_view name) {
  return InList(kRoutedNames, sizeof kRoutedNames / sizeof kRoutedNames[0], name);
}

bool IsUnservedSensitiveName(std::string_view name) {
  return InList(kUnservedSensitive, sizeof kUnservedSensitive / sizeof kUnservedSensitive[0], name);
}

bool IsSystemTextDll(std::string_view dll) {
  const std::string l = Lower(dll);
  return l == "kernel32.dll" || l == "user32.dll" || l == "kernel32" || l == "user32";
}

// Only the argument is lowered, so kMireloDll itself has to be in lower case to match; the same
// holds for kBridgeDll below.
bool IsMireloDll(std::string_view dll) {
  const std::string l = Lower(dll);
  return l == kMireloDll || l == "mirelo";
}

bool IsBridgeDll(std::string_view dll) {
  const std::string l = Lower(dll);
  return l == kBridgeDll || l == "mirelo-bridge";
}

ImportReport ListImports(const pe::Image& image, pe::View file) {
  ImportReport r;
  r.bound_by_mirelo = pe::IsBoundByMirelo(image, file);
  for (const pe::ImportDescriptor& d : image.imports) {
    for (const pe::ImportThunk& t : d.thunks) {
      // Tested first, since without known names neither the ordinal nor the name tests can sort
      // the slot. Comparing with the last entry is enough to list a DLL once for a run of such
      // slots, because a descriptor's thunks are walked together.
      if (!t.names_known) {
        if (r.unknown_names.empty() || r.unknown_names.back() != d.dll) r.unknown_names.emplace_back(d.dll);
      } else if (t.by_ordinal) {
        // Ordinal imports from other DLLs are left out of the report.
        if (IsSystemTextDll(d.dll)) r.system_ordinal.push_back(pe::UseOf(d, t));
      } else if (IsServedName(t.name) || IsBridgeOnlyName(t.name)) {
        r.served.push_back(pe::UseOf(d, t));
      } else if (IsUnservedSensitiveName(t.name) && !IsMireloDll(d.dll) && !IsBridgeDll(d.dll)) {
        r.unserved.push_back(pe::UseOf(d, t));
      }
    }
  }
  return r;
}

std::vector<std::string> SelectNames(const std::vector<std::string>& only, const std::vector<std::string>& except,
                                     bool direct) {
  // `except` is checked as strictly as `only`, so a misspelt exclusion throws instead of being
  // ignored.
  for (const auto* list : {&only, &except})
    for (const std::string& n : *list) {
      // The check below accepts bridge-only names, so without this one `only` = {GetACP} with
      // `direct` would quietly select nothing.
      if (IsBridgeOnlyName(n) && direct)
        throw std::invalid_argument("'" + n + "' is answered by mirelo-bridge.dll, which --direct leaves out");
      if (!IsServedName(n) && !IsBridgeOnlyName(n))
        throw std::invalid_argument("'" + n + "' is not one of the names mirelo.dll and its bridge serve");
    }
  std::vector<std::string> names;
  // Walking the tables rather than `only` gives table order and drops repeats: CharLowerA,
  // CompareStringA, CharLowerA comes out as CompareStringA, CharLowerA. `except` wins over `only`,
  // and the result may be empty.
  const auto take = [&](const char* n) {
    const bool wanted = only.empty() || std::find(only.begin(), only.end(), n) != only.end();
    if (wanted && std::find(except.begin(), except.end(), n) == except.end()) names.emplace_back(n);
  };
  std::for_each(kServedNames, kServedNames + kServedCount, take);
  if (!direct) std::for_each(kBridgeOnlyNames, kBridgeOnlyNames + kBridgeOnlyCount, take);
  return names;
}

// `direct` should be the value given to SelectNames: a bridge-only name in `names` with `direct`
// set would be routed to mirelo.dll.
pe::Routes Routed(const std::vector<std::string>& names, bool direct) {
  pe::Routes routes;
  // `names` is captured by reference, so a temporary vector would leave the returned routes
  // dangling.
  routes.by_name = [&names, direct](std::string_view dll, std::string_view name) -> std::string_view {
    // An empty view means no route.
    if (!IsSystemTextDll(dll) || std::find(names.begin(), names.end(), name) == names.end()) return {};
    // Without `direct`, GetLocaleInfoA and GetACP go to the bridge while CompareStringA goes
    // straight to mirelo.dll.
    if (!direct && (IsRoutedName(name) || IsBridgeOnlyName(name))) return kBridgeDll;
    return kMireloDll;
  };
  // An import by ordinal has no name to look up in `names`, so these DLLs are singled out by name
  // alone.
  routes.watches_ordinals = IsSystemTextDll;
  routes.takes = "the chosen names from KERNEL32 or USER32";
  return routes;
}

}  // namespace mirelo_cli
