// The JSON of the host commands.
#include "json.h"

namespace mirelo_cli {

bool JsonResults::array_ = false;
std::size_t JsonResults::count_ = 0;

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

std::string JsonUse(const pe::ImportUse& u, const std::string& more) {
  std::string j = "{\"dll\": " + JsonString(u.dll) + ", ";
  if (u.by_ordinal)
    j += "\"ordinal\": " + std::to_string(u.ordinal) + ", ";
  else
    j += "\"name\": " + JsonString(u.name) + ", ";
  j += "\"slot_rva\": " + std::to_string(u.slot_rva);
  j += more;
  return j + "}";
}

std::string JsonResult(const std::string& file, const char* result, const std::string& reason) {
  return "{\"file\": " + JsonString(file) + ", \"result\": \"" + result + "\"" +
         (reason.empty() ? std::string() : ", \"reason\": " + JsonString(reason)) + "}";
}

std::string BindJson(const std::string& file, const std::string& output, bool dry_run, const pe::BindResult& r) {
  std::string j = "{\"file\": " + JsonString(file) + ", \"result\": \"" + (dry_run ? "would bind" : "bound") +
                  "\", \"output\": " + (output.empty() ? std::string("null") : JsonString(output)) +
                  ", \"rebound\": " + (r.rebound ? "true" : "false") + ", \"code_page\": " + (r.code_page ? "true" : "false");
  const auto list = [&j](const char* key, const pe::ImportUses& uses, bool to) {
    j += std::string(", \"") + key + "\": [";
    const char* separator = "";
    for (const pe::ImportUse& u : uses) {
      j += separator + JsonUse(u, to ? ", \"to\": " + JsonString(u.to) : std::string());
      separator = ", ";
    }
    j += "]";
  };
  list("bound", r.bound, true);
  list("by_ordinal", r.left_by_ordinal, false);
  return j + "}";
}

void JsonResults::Put(std::FILE* to, const std::string& object) {
  if (array_) std::fputs(count_ == 0 ? "[\n" : ",\n", to);
  ++count_;
  std::fputs(object.c_str(), to);
  if (!array_) std::fputs("\n", to);
}

void JsonResults::Close(std::FILE* to) {
  if (!array_) return;
  std::fputs(count_ == 0 ? "[]\n" : "\n]\n", to);
}

}  // namespace mirelo_cli
