// The code page setting of a process manifest: the element that asks for
// the Latvian locale's code pages, put into a manifest's text before its
// assembly's closing tag, and the manifest of mirelo's own for a program
// that has none. Freestanding, for resource_tree.h.
#pragma once

#include <cstdint>

namespace pe::running {

constexpr std::uint32_t kRtManifest = 24;
constexpr std::uint32_t kProcessManifest = 1;  // the id that a program's manifest has

// The setting, which the system reads from the manifest's windowsSettings.
inline constexpr char kCodePageSetting[] =
    "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>"
    "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">lv-LV</activeCodePage>"
    "</windowsSettings></application>";
inline constexpr char kManifestStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">";
inline constexpr char kManifestEnd[] = "</assembly>\r\n";

constexpr std::uint32_t Length(const char* s) {
  std::uint32_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

inline bool Contains(const std::uint8_t* t, std::uint32_t n, const char* word) {
  const std::uint32_t w = Length(word);
  for (std::uint32_t i = 0; i + w <= n; ++i) {
    std::uint32_t k = 0;
    while (k < w && t[i + k] == static_cast<std::uint8_t>(word[k])) ++k;
    if (k == w) return true;
  }
  return false;
}

// Whether the tag name [from, to) is "assembly", with a prefix or none.
inline bool EndsAssembly(const std::uint8_t* from, const std::uint8_t* to) {
  while (to != from && to[-1] <= ' ') --to;
  const char name[] = "assembly";
  constexpr long n = sizeof name - 1;
  if (to - from < n) return false;
  const std::uint8_t* const start = to - n;
  for (long i = 0; i < n; ++i)
    if (start[i] != static_cast<std::uint8_t>(name[i])) return false;
  return start == from || start[-1] == ':';
}

enum class Setting { kAdded, kOwnChoice, kCannot };

// Puts the setting into the manifest `t` of `size` bytes, which has room
// for the setting's bytes after it, before the last closing tag, which
// must be its assembly's. A manifest that chose its code page is left
// (kOwnChoice); one in UTF-16, or without that tag last, cannot take it.
inline Setting AddCodePageSetting(std::uint8_t* t, std::uint32_t size) {
  const std::uint32_t setting = Length(kCodePageSetting);
  if (Contains(t, size, "activeCodePage")) return Setting::kOwnChoice;
  std::uint32_t end = size;
  while (end != 0 && t[end - 1] <= ' ') --end;  // white space and zeros after the document
  std::uint32_t open = end;
  while (open != 0 && t[open - 1] != '<') --open;
  if (open == 0 || end - open < 10 || t[open] != '/' || t[end - 1] != '>' || !EndsAssembly(t + open + 1, t + end - 1))
    return Setting::kCannot;
  for (std::uint32_t i = size; i-- > open - 1;) t[i + setting] = t[i];
  for (std::uint32_t i = 0; i < setting; ++i) t[open - 1 + i] = static_cast<std::uint8_t>(kCodePageSetting[i]);
  return Setting::kAdded;
}

}  // namespace pe::running
