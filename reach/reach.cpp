// mirelo-reach.dll: loaded first into a host that `mirelo run` starts, it
// takes the plan handed to the process and routes the host's modules,
// those loaded with it and those loaded later, its run-time lookups of
// served names, and the processes it starts. It imports kernel32 alone
// and keeps no state beyond the plan and its routes.
#include "reach.h"

namespace reach {

launch::ReachPlan g_plan;

namespace {

// The served names of the plan, then the names routed for every plan.
constexpr unsigned kOwnRoutes = 3;
Route g_routes[launch::ReachPlan::kMaxRoutes + kOwnRoutes];
unsigned g_route_count = 0;
HMODULE g_ours[launch::ReachPlan::kDllCount];
// kernel32, kernelbase, user32: where the system answers the served names.
const wchar_t* const kSystemNames[kSystemCount] = {L"kernel32.dll", L"kernelbase.dll", L"user32.dll"};
HMODULE g_system[kSystemCount];

FARPROC WINAPI RoutedGetProcAddress(HMODULE module, LPCSTR name);

// Which of kernel32, kernelbase and user32 `m` is, or kSystemCount.
unsigned SystemModule(HMODULE m) {
  unsigned k = 0;
  while (k < kSystemCount && (m == nullptr || m != g_system[k])) ++k;
  return k;
}

void AddRoute(const char* name, void* ours, bool every_module) {
  if (ours == nullptr) return;  // a DLL of the plan that did not load: its names stay the system's
  Route& r = g_routes[g_route_count++];
  r.name = name;
  r.ours = ours;
  r.every_module = every_module;
}

// The system's answer to a lookup, through the import that the reach DLL
// itself keeps: its own slots are never routed.
FARPROC SystemLookup(HMODULE module, LPCSTR name) { return GetProcAddress(module, name); }

FARPROC WINAPI RoutedGetProcAddress(HMODULE module, LPCSTR name) {
  // A name is a pointer past the first 64 KiB; below it, an ordinal. A
  // routed name is answered where the module exports it, as the system
  // would find it.
  const unsigned k = SystemModule(module);
  if ((reinterpret_cast<std::uintptr_t>(name) >> 16) != 0 && k != kSystemCount)
    for (unsigned i = 0; i < g_route_count; ++i)
      if (g_routes[i].system[k] != nullptr && SameText(g_routes[i].name, name))
        return reinterpret_cast<FARPROC>(g_routes[i].ours);
  return SystemLookup(module, name);
}

}  // namespace

bool SameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

void Refresh() {
  for (unsigned k = 0; k < kSystemCount; ++k) {
    // Each system module once it is loaded; none is unloaded.
    if (g_system[k] != nullptr || (g_system[k] = GetModuleHandleW(kSystemNames[k])) == nullptr) continue;
    for (unsigned i = 0; i < g_route_count; ++i)
      g_routes[i].system[k] = reinterpret_cast<void*>(SystemLookup(g_system[k], g_routes[i].name));
  }
}

void SetUp(HMODULE self) {
  g_ours[launch::ReachPlan::kReach] = self;
  for (unsigned d = launch::ReachPlan::kMirelo; d < launch::ReachPlan::kDllCount; ++d)
    if (g_plan.dlls[d][0] != 0) g_ours[d] = LoadLibraryA(g_plan.dlls[d]);
  for (unsigned i = 0; i < g_plan.route_count; ++i) {
    const launch::ReachPlan::Route& r = g_plan.routes[i];
    const HMODULE to = r.to < launch::ReachPlan::kDllCount ? g_ours[r.to] : nullptr;
    if (to != nullptr && to != self) AddRoute(r.name, reinterpret_cast<void*>(SystemLookup(to, r.name)), false);
  }
  AddRoute("GetProcAddress", reinterpret_cast<void*>(&RoutedGetProcAddress), false);
  AddRoute("CreateProcessA", reinterpret_cast<void*>(&RoutedCreateProcessA), true);
  AddRoute("CreateProcessW", reinterpret_cast<void*>(&RoutedCreateProcessW), true);
  Refresh();
}

void* SystemOf(const char* name) {
  for (unsigned i = 0; i < g_route_count; ++i)
    if (SameText(g_routes[i].name, name)) return g_routes[i].system[1] != nullptr ? g_routes[i].system[1] : g_routes[i].system[0];
  return nullptr;
}

void* RouteOf(std::uintptr_t value, bool host_module) {
  if (value == 0) return nullptr;
  for (unsigned i = 0; i < g_route_count; ++i) {
    const Route& r = g_routes[i];
    if (!host_module && !r.every_module) continue;
    for (void* s : r.system)
      // cppcheck-suppress useStlAlgorithm ; the DLL links no runtime, and its loops stay plain
      if (s != nullptr && reinterpret_cast<std::uintptr_t>(s) == value) return r.ours;
  }
  return nullptr;
}

bool IsOurs(const void* base) {
  for (HMODULE m : g_ours)
    // cppcheck-suppress useStlAlgorithm ; the DLL links no runtime, and its loops stay plain
    if (m != nullptr && static_cast<const void*>(m) == base) return true;
  return false;
}

}  // namespace reach

extern "C" {

// The export that a reached host's import table names, by ordinal, so
// that the loader maps this DLL before the host's own.
void WINAPI MireloReachLoaded() {}

int WINAPI DllMainCRTStartup(HINSTANCE self, DWORD reason, void* /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH && launch::TakePlan(reach::g_plan)) {
    DisableThreadLibraryCalls(self);
    reach::SetUp(self);
    reach::RouteLoadedModules();
  }
  return 1;
}

}  // extern "C"
