// The names that mirelo answers, from the rows of the export list, and the
// sensitive ones it leaves to the system.
#include "names.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "lower.h"
#include "mirelo/export_list.h"

namespace served {
namespace {

using mirelo::names::kRows;
using mirelo::names::Row;

// mirelo.dll's own export: the one row of no system function.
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

constexpr const char* kUnservedSensitive[] = {
    // the UTF-16 and locale-name forms of the served functions
    "CompareStringW", "CompareStringEx", "GetLocaleInfoEx", "CharUpperW", "CharLowerW", "CharUpperBuffW",
    "CharLowerBuffW", "IsCharAlphaW", "IsCharUpperW", "IsCharLowerW", "CharToOemW", "OemToCharW", "CharToOemBuffW",
    "OemToCharBuffW",
    // comparison, classification and mapping
    "lstrcmpA", "lstrcmpiA", "lstrcmpW", "lstrcmpiW", "IsCharAlphaNumericA", "IsCharAlphaNumericW", "CharNextA",
    "CharPrevA", "CharNextExA", "CharPrevExA", "GetStringTypeA", "GetStringTypeW", "GetStringTypeExA",
    "GetStringTypeExW", "LCMapStringA", "LCMapStringW", "LCMapStringEx", "FoldStringA", "FoldStringW",
    "IsDBCSLeadByte", "IsDBCSLeadByteEx",
    // formats
    "GetDateFormatA", "GetDateFormatW", "GetTimeFormatA", "GetTimeFormatW", "GetNumberFormatA", "GetNumberFormatW",
    "GetCurrencyFormatA", "GetCurrencyFormatW", "EnumDateFormatsA", "EnumTimeFormatsA", "EnumCalendarInfoA",
    // code pages and locale identity
    "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "GetConsoleCP", "GetConsoleOutputCP", "SetThreadLocale",
    "GetUserDefaultUILanguage", "GetSystemDefaultUILanguage", "GetUserDefaultLocaleName", "EnumSystemLocalesA",
    "IsValidLocale", "IsValidCodePage", "SetLocaleInfoA",
};

constexpr bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}
// A name that is a row is answered, and the report takes it as served
// before it would look here.
constexpr bool NoneIsARow() {
  for (const char* name : kUnservedSensitive)
    for (const Row& r : kRows)
      // cppcheck-suppress useStlAlgorithm ; std::any_of is constexpr from C++20 only
      if (SameName(name, r.name)) return false;
  return true;
}
static_assert(NoneIsARow(), "a sensitive name that mirelo answers is no unserved one");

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

const char* const kOwnExportName = OwnExport().name;
const int kOwnExportOrdinal = OwnExport().ordinal;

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
  return r != nullptr && r->Bridged();
}
bool IsConversionName(std::string_view name) {
  const Row* r = RowOf(name);
  return r != nullptr && r->family == mirelo::names::Family::kConversion;
}

bool IsUnservedSensitiveName(std::string_view name) {
  return std::any_of(std::begin(kUnservedSensitive), std::end(kUnservedSensitive),
                     [name](const char* s) { return name == s; });
}

std::vector<const char*> ServedNames() {
  std::vector<const char*> names;
  for (const Row& r : kRows)
    if (r.Exported() && r.system) names.push_back(r.name);
  return names;
}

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

}  // namespace served
