// Where bind and run send each chosen name: the routes of a bind, which
// pe/ carries out in a file or in memory, and for run the plan that the
// reach DLL follows in the rest of the program. One rule for both: a
// routed name goes through the bridge unless --direct, the rest to
// mirelo.dll.
#pragma once

#include <string>
#include <vector>

#include "dlls.h"
#include "reach_plan.h"
#include "routes.h"

namespace served {

// The routes of a bind: `names`, imported from KERNEL32 or USER32, go to
// mirelo.dll, the routed ones and the bridge's own to mirelo-bridge.dll
// unless `direct`. With paths, mirelo.dll comes first, for the bridge
// that imports it. `names` and `targets` must outlive the routes.
pe::Routes Routed(const std::vector<std::string>& names, bool direct, const Targets& targets);

// What run binds a host with: the routes of a bind, and unless `host_only`
// the reach DLL (targets.reach) loaded first, serving at run time, with
// the plan it is handed; and whether each process gets the Latvian code
// page (unless `keep_code_page`, which the plan passes on to the
// children). Throws std::invalid_argument for a path that the plan has no
// room for.
struct RunRoutes {
  pe::Routes routes;
  bool reaches = false;
  bool code_page = false;
  proc::ReachPlan plan{};  // when it reaches
};
RunRoutes RoutedForRun(const std::vector<std::string>& names, bool direct, const Targets& targets, bool host_only,
                       bool keep_code_page = false);
// The plan then asks each process that it reaches for the trace, to the
// file `path` (as the processes name it) or to standard error where it is
// empty. Throws std::invalid_argument for a path that it has no room for.
void TraceTo(proc::ReachPlan& plan, const std::string& path);

}  // namespace served
