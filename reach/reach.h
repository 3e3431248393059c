// mirelo-reach.dll, inside a host that `mirelo run` started: what its
// parts share. The plan (process/reach_plan.h) says where each served name
// goes; the routes hold, for each name routed, the system's functions it
// replaces and the function that answers in their place. reach.cpp takes
// the plan and makes the routes, slots.cpp routes each module as it is
// loaded, children.cpp each process the host starts.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mirelo/system_dlls.h"
#include "reach_plan.h"

namespace reach {

// A function that a slot or a lookup is routed to. `system` holds its
// addresses in kernel32, kernelbase and user32 (null where a module does
// not export it or is not loaded).
constexpr unsigned kSystemCount = mirelo::system_dlls::kAnsweringCount;
struct Route {
  const char* name;
  void* system[kSystemCount];
  void* ours;
  bool every_module;  // the system's own modules too (CreateProcessA/W), not only the host's
};

// The served names of the plan, then the names routed for every plan.
constexpr unsigned kOwnRoutes = 3;
struct Routes {
  Route at[proc::ReachPlan::kMaxRoutes + kOwnRoutes];
  unsigned count;
  HMODULE ours[proc::ReachPlan::kDllCount];  // mirelo's own modules, which are left alone
  HMODULE system[kSystemCount];              // the answering system modules, once loaded
};

extern proc::ReachPlan g_plan;
extern Routes g_routes;

// The routes for the plan, reach.cpp.
void SetUp(HMODULE self);
// The system's own function that the route of `name` replaces: kernelbase's
// where it exports one, since kernel32's may call through an import slot
// that is routed.
void* SystemOf(const char* name);

// The modules and their slots, slots.cpp. Refresh finds the system's
// addresses again once a served system module is loaded.
void Refresh();
// Routes every module loaded now, and each that the loader maps later.
void RouteLoadedModules();

// The routes of CreateProcessA and CreateProcessW, children.cpp, and what
// they do with a child started suspended: reach it (null, with whether it
// got the code page), or say why it runs unbound.
BOOL WINAPI RoutedCreateProcessA(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                 LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);
BOOL WINAPI RoutedCreateProcessW(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                 LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
const char* ReachChild(HANDLE process, DWORD pid, bool& code_page);

}  // namespace reach
