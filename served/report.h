// What `imports` says of a host: which of its imports mirelo serves,
// which it leaves by ordinal, and which sensitive ones stay the system's.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "routes.h"

namespace served {

struct ImportReport {
  pe::ImportUses served;          // names that bind takes, from whatever DLL
  pe::ImportUses system_ordinal;  // KERNEL32/USER32 imports by ordinal: never bound
  pe::ImportUses unserved;        // sensitive imports that stay with the system
  std::vector<std::string> unknown_names;     // DLLs whose bound slots have no lookup table
  bool bound_by_mirelo = false;
  bool may_resolve_at_run_time = false;  // none served, and it looks packed (pe::MayResolveAtRunTime)
};
// The report points into the image's descriptors.
ImportReport ListImports(const pe::Image& image, pe::View file);

}  // namespace served
