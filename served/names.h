// Which names mirelo answers, as bind and run take them from a host's
// imports: the rows of the export list (include/mirelo/export_list.h), the
// sensitive system names that stay with the system, and the choice that
// --only, --except and --direct make.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace served {

// The seventeen exports of mirelo.dll that the system also exports.
bool IsServedName(std::string_view name);
// The names that mirelo-bridge.dll answers beyond mirelo.dll's: the
// identity of a Latvian system and the UTF-16 form of locale information.
bool IsBridgeOnlyName(std::string_view name);
// The names that bind and run send through the bridge unless --direct:
// the conversions, GetLocaleInfoA and the bridge's own.
bool IsRoutedName(std::string_view name);
// MultiByteToWideChar and WideCharToMultiByte, which serve code pages 0 and
// 1257 alone when bound straight to mirelo.dll.
bool IsConversionName(std::string_view name);
// Text- and locale-sensitive system imports that neither mirelo.dll nor its
// bridge answers.
bool IsUnservedSensitiveName(std::string_view name);

// The seventeen served names, in the order of the export list.
std::vector<const char*> ServedNames();
// mirelo.dll's own export, which no host imports from the system, and
// its ordinal: it takes no arguments, so a bind may name it to have the
// loader map mirelo.dll first.
extern const char* const kOwnExportName;
extern const int kOwnExportOrdinal;

// The names to bind: all that bind takes (the seventeen alone when
// `direct`), or `only`, less `except`. Throws std::invalid_argument naming
// a name it cannot take.
std::vector<std::string> SelectNames(const std::vector<std::string>& only, const std::vector<std::string>& except,
                                     bool direct);

}  // namespace served
