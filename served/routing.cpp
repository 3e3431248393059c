// The routes of bind and run, and run's plan, from the chosen names.
#include "routing.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "mirelo/export_list.h"
#include "names.h"

namespace served {
namespace {

// The plan has room for every name of the export list.
constexpr bool NamesFit() {
  for (const mirelo::names::Row& r : mirelo::names::kRows) {
    std::size_t n = 0;
    while (r.name[n] != '\0') ++n;
    if (n >= proc::ReachPlan::kNameRoom) return false;
  }
  return true;
}
static_assert(mirelo::names::kRowCount <= proc::ReachPlan::kMaxRoutes, "a plan holds a route for every name");
static_assert(NamesFit(), "a plan's route holds the longest name");

// Whether a chosen name goes through the bridge rather than to mirelo.dll.
bool ThroughBridge(std::string_view name, bool direct) { return !direct && IsRoutedName(name); }

void Put(char* room, std::size_t size, const std::string& text, const char* what) {
  if (text.size() >= size || text.find('\0') != std::string::npos)
    throw std::invalid_argument(std::string(what) + " '" + text + "' is longer than the plan of a run holds");
  std::memcpy(room, text.c_str(), text.size() + 1);
}

proc::ReachPlan PlanOf(const std::vector<std::string>& names, bool direct, const Targets& targets, bool code_page) {
  using proc::ReachPlan;
  ReachPlan plan{};
  plan.magic = ReachPlan::kMagic;
  plan.size = sizeof plan;
  plan.flags = code_page ? std::uint32_t{ReachPlan::kCodePage} : 0u;
  const std::string* dlls[ReachPlan::kDllCount] = {&targets.reach, &targets.mirelo, &targets.bridge};
  for (unsigned d = 0; d < ReachPlan::kDllCount; ++d) Put(plan.dlls[d], ReachPlan::kPathRoom, *dlls[d], "the DLL");
  for (const std::string& name : names) {
    if (plan.route_count == ReachPlan::kMaxRoutes) throw std::invalid_argument("more names than the plan of a run holds");
    ReachPlan::Route& r = plan.routes[plan.route_count++];
    Put(r.name, ReachPlan::kNameRoom, name, "the name");
    r.to = ThroughBridge(name, direct) ? ReachPlan::kBridge : ReachPlan::kMirelo;
  }
  return plan;
}

}  // namespace

pe::Routes Routed(const std::vector<std::string>& names, bool direct, const Targets& targets) {
  pe::Routes routes;
  routes.by_name = [&names, &targets, direct](std::string_view dll, std::string_view name) -> std::string_view {
    if (!IsSystemTextDll(dll) || std::find(names.begin(), names.end(), name) == names.end()) return {};
    return ThroughBridge(name, direct) ? targets.bridge : targets.mirelo;
  };
  routes.watches_ordinals = IsSystemTextDll;
  routes.takes = "the chosen names from KERNEL32 or USER32";
  if (targets.by_path && !direct)
    routes.load_first.push_back({targets.mirelo, static_cast<std::uint16_t>(kOwnExportOrdinal)});
  return routes;
}

RunRoutes RoutedForRun(const std::vector<std::string>& names, bool direct, const Targets& targets, bool host_only,
                       bool keep_code_page) {
  RunRoutes run;
  run.routes = Routed(names, direct, targets);
  run.code_page = !keep_code_page;
  if (host_only) return run;
  // The reach DLL before every other, and a host that imports none of the
  // names is bound all the same, for it.
  run.routes.load_first.insert(run.routes.load_first.begin(), {targets.reach, proc::kReachOrdinal});
  run.routes.serves_at_run_time = true;
  run.reaches = true;
  run.plan = PlanOf(names, direct, targets, run.code_page);
  return run;
}

void TraceTo(proc::ReachPlan& plan, const std::string& path) {
  plan.flags |= proc::ReachPlan::kTrace;
  if (!path.empty()) Put(plan.trace, proc::ReachPlan::kPathRoom, path, "the trace's file");
}

}  // namespace served
