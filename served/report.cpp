// A host's imports sorted by what mirelo does with them.
#include "report.h"

#include "dlls.h"
#include "names.h"
#include "record.h"  // IsBoundByMirelo

namespace served {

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

}  // namespace served
