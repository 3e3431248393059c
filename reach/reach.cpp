// mirelo-reach.dll: loaded first into a host that `mirelo run` starts, it
// takes the plan handed to the process and routes the host's modules,
// those loaded with it and those loaded later, its run-time lookups of
// served names, and the processes it starts. It imports kernel32 alone
// and keeps no state beyond the plan and its routes.
#include "handover.h"
#include "reach.h"
#include "trace.h"

namespace reach {

proc::ReachPlan g_plan;
Routes g_routes;

namespace {

// Which of the answering system modules `m` is, or kSystemCount.
unsigned SystemModule(HMODULE m) {
  unsigned k = 0;
  while (k < kSystemCount && (m == nullptr || m != g_routes.system[k])) ++k;
  return k;
}

bool SameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

void AddRoute(const char* name, void* ours, bool every_module) {
  if (ours == nullptr) return;  // a DLL of the plan that did not load: its names stay the system's
  Route& r = g_routes.at[g_routes.count++];
  r.name = name;
  r.ours = ours;
  r.every_module = every_module;
}

// The lookups answered with a served function: the first of each name
// and module is traced, the others counted.
bool g_looked_up[sizeof g_routes.at / sizeof g_routes.at[0]][kSystemCount];
std::uint32_t g_more_lookups = 0;

void TraceLookup(unsigned route, unsigned k) {
  if (g_looked_up[route][k]) {
    ++g_more_lookups;
    return;
  }
  g_looked_up[route][k] = true;
  proc::Trace().Begin(mirelo::system_dlls::kAnswering[k]).Text("GetProcAddress of ").Text(g_routes.at[route].name)
      .Text(" answered with mirelo's").End();
}

FARPROC WINAPI RoutedGetProcAddress(HMODULE module, LPCSTR name) {
  // A name is a pointer past the first 64 KiB; below it, an ordinal. A
  // routed name is answered where the module exports it, as the system
  // would find it.
  const unsigned k = SystemModule(module);
  if ((reinterpret_cast<std::uintptr_t>(name) >> 16) != 0 && k != kSystemCount)
    for (unsigned i = 0; i < g_routes.count; ++i)
      if (g_routes.at[i].system[k] != nullptr && SameText(g_routes.at[i].name, name)) {
        if (proc::Trace::On()) TraceLookup(i, k);
        return reinterpret_cast<FARPROC>(g_routes.at[i].ours);
      }
  // The system's answer, through the import that this DLL keeps: its own
  // slots are never routed.
  return GetProcAddress(module, name);
}

}  // namespace

void SetUp(HMODULE self) {
  using proc::ReachPlan;
  g_routes.ours[ReachPlan::kReach] = self;
  for (unsigned d = ReachPlan::kMirelo; d < ReachPlan::kDllCount; ++d)
    if (g_plan.dlls[d][0] != 0) g_routes.ours[d] = LoadLibraryA(g_plan.dlls[d]);
  for (unsigned i = 0; i < g_plan.route_count; ++i) {
    const ReachPlan::Route& r = g_plan.routes[i];
    const HMODULE to = r.to < ReachPlan::kDllCount ? g_routes.ours[r.to] : nullptr;
    if (to != nullptr && to != self) AddRoute(r.name, reinterpret_cast<void*>(GetProcAddress(to, r.name)), false);
  }
  AddRoute("GetProcAddress", reinterpret_cast<void*>(&RoutedGetProcAddress), false);
  AddRoute("CreateProcessA", reinterpret_cast<void*>(&RoutedCreateProcessA), true);
  AddRoute("CreateProcessW", reinterpret_cast<void*>(&RoutedCreateProcessW), true);
  Refresh();
}

void* SystemOf(const char* name) {
  static_assert(mirelo::system_dlls::kAnswering[1] == mirelo::system_dlls::kKernelBase, "kernelbase's addresses");
  for (unsigned i = 0; i < g_routes.count; ++i) {
    const Route& r = g_routes.at[i];
    if (SameText(r.name, name)) return r.system[1] != nullptr ? r.system[1] : r.system[0];
  }
  return nullptr;
}

}  // namespace reach

extern "C" {

// The export that a reached host's import table names, by ordinal, so
// that the loader maps this DLL before the host's own.
void WINAPI MireloReachLoaded() {}

int WINAPI DllMainCRTStartup(HINSTANCE self, DWORD reason, void* /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH && proc::TakePlan(reach::g_plan)) {
    DisableThreadLibraryCalls(self);
    proc::Trace::Start((reach::g_plan.flags & proc::ReachPlan::kTrace) != 0, reach::g_plan.trace);
    reach::SetUp(self);
    reach::RouteLoadedModules();
  } else if (reason == DLL_PROCESS_DETACH && proc::Trace::On() && reach::g_more_lookups != 0) {
    proc::Trace().Begin(nullptr).Text("GetProcAddress answered ").Number(reach::g_more_lookups)
        .Text(" more lookups of served names with mirelo's").End();
  }
  return 1;
}

}  // extern "C"
