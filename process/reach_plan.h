// What a process started through `mirelo run` is told, beside the import
// table it is bound with: where the served names go, for mirelo-reach.dll
// to route the host's other modules, its run-time lookups and its
// children the same way. The plan is plain data: served/ makes it for
// mirelo.exe, the reach DLL of a parent passes it on, and the reach DLL of
// the process it is handed to (handover.h) reads it. Builds with or
// without a runtime.
#pragma once

#include <cstdint>

namespace proc {

// mirelo-reach.dll's export that the import table of a reached host names
// by ordinal, so that the loader maps the DLL first (reach/reach.def).
constexpr std::uint16_t kReachOrdinal = 1;

struct ReachPlan {
  static constexpr std::uint32_t kMagic = 0x6863726du;  // "mrch"
  static constexpr std::uint32_t kPathRoom = 260;
  static constexpr std::uint32_t kNameRoom = 32;
  static constexpr std::uint32_t kMaxRoutes = 32;
  enum Dll : std::uint32_t { kReach, kMirelo, kBridge, kDllCount };
  // What the plan asks beside the routes: the Latvian code page for each
  // process it reaches (the manifest setting of pe/resource_tree.h), and
  // the trace of each decision (trace.h), to the file `trace` or, where
  // that is empty, to standard error.
  enum Flag : std::uint32_t { kCodePage = 1, kTrace = 2, kKnownFlags = kCodePage | kTrace };

  struct Route {
    char name[kNameRoom];  // a served name, zero-terminated
    std::uint32_t to;      // kMirelo or kBridge
  };

  std::uint32_t magic;
  std::uint32_t size;  // sizeof(ReachPlan)
  // The handle of the plan's mapping in the process it is handed to,
  // which that process closes once it has read the plan.
  std::uint64_t handle;
  char dlls[kDllCount][kPathRoom];  // absolute paths, as an import table names them
  std::uint32_t flags;
  char trace[kPathRoom];
  std::uint32_t route_count;
  Route routes[kMaxRoutes];
};

// Whether `text` ends within the `room` bytes it has, and holds some.
constexpr bool Ended(const char* text, std::uint32_t room) {
  if (text[0] == 0) return false;
  for (std::uint32_t i = 1; i < room; ++i)
    if (text[i] == 0) return true;
  return false;
}

// Whether a plan that another process wrote is one to follow: its magic
// and size, no flag it does not know, no more routes than it holds, each text ended inside its
// room, and each route to mirelo.dll or its bridge. mirelo.dll's and the
// bridge's paths may be empty (their names then stay the system's); the
// reach DLL's, which a child's import table is given, may not.
constexpr bool Holds(const ReachPlan& plan) {
  if (plan.magic != ReachPlan::kMagic || plan.size != sizeof plan || plan.route_count > ReachPlan::kMaxRoutes ||
      (plan.flags & ~static_cast<std::uint32_t>(ReachPlan::kKnownFlags)) != 0 ||
      !Ended(plan.dlls[ReachPlan::kReach], ReachPlan::kPathRoom))
    return false;
  for (unsigned d = ReachPlan::kMirelo; d < ReachPlan::kDllCount; ++d)
    if (plan.dlls[d][0] != 0 && !Ended(plan.dlls[d], ReachPlan::kPathRoom)) return false;
  if (plan.trace[0] != 0 && !Ended(plan.trace, ReachPlan::kPathRoom)) return false;
  for (std::uint32_t i = 0; i < plan.route_count && i < ReachPlan::kMaxRoutes; ++i) {
    const ReachPlan::Route& r = plan.routes[i];
    if (!Ended(r.name, ReachPlan::kNameRoom) || (r.to != ReachPlan::kMirelo && r.to != ReachPlan::kBridge)) return false;
  }
  return true;
}

}  // namespace proc
