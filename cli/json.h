// The JSON of the host commands (json.cpp): strings from untrusted files,
// an import as imports --json shows it, and the results of bind and
// unbind, one object a file, in an array when they take many.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "bind.h"
#include "routes.h"

namespace mirelo_cli {

// A name from an untrusted file as a JSON string: bytes outside ASCII
// stand as \u00XX.
std::string JsonString(std::string_view s);

// {"dll": ..., "name": ... or "ordinal": ..., "slot_rva": ...}, with
// `more` (", \"to\": ...") before the brace.
std::string JsonUse(const pe::ImportUse& u, const std::string& more = std::string());

// A file's result: {"file": ..., "result": ..., "reason": ...}, the reason
// left out when empty.
std::string JsonResult(const std::string& file, const char* result, const std::string& reason);
// What bind did or would do: the file, its result ("bound", "would bind"),
// the output (null for standard output), and the imports bound (each with
// "to") and left by ordinal, in the fields of imports --json.
std::string BindJson(const std::string& file, const std::string& output, bool dry_run, const pe::BindResult& r);

// The results of a run of many files: an array, opened by the first.
class JsonResults {
 public:
  // Writes `object` to `to`, after "[" or "," in an array.
  static void Put(std::FILE* to, const std::string& object);
  static void Open() { array_ = true; }
  // The array's end, when one was opened.
  static void Close(std::FILE* to);

 private:
  static bool array_;
  static std::size_t count_;
};

}  // namespace mirelo_cli
