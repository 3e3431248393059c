// mirelo-reach.dll, inside a host that `mirelo run` started: what its
// parts share. The plan (launch/reach_plan.h) says where each served name
// goes; the routes hold, for each name routed, the system's functions it
// replaces and the function that answers in their place.
#pragma once

#include <windows.h>

#include <cstdint>

#include "reach_plan.h"

namespace reach {

// A function that a slot or a lookup is routed to. `system` holds its
// addresses in kernel32, kernelbase and user32 (null where a module does
// not export it or is not loaded).
constexpr unsigned kSystemCount = 3;
struct Route {
  const char* name;
  void* system[kSystemCount];
  void* ours;
  bool every_module;  // the system's own modules too (CreateProcessA/W), not only the host's
};

extern launch::ReachPlan g_plan;

// The routes for the plan (SetUp), with the system's addresses found
// again once a served system module is loaded (Refresh).
void SetUp(HMODULE self);
void Refresh();
// The system's own function that the route of `name` replaces: kernelbase's
// where it exports one, since kernel32's may call through an import slot
// that is routed.
void* SystemOf(const char* name);
// Where a slot that holds `value` goes, or null to leave it.
void* RouteOf(std::uintptr_t value, bool host_module);

// Whether a loaded module is one of mirelo's own, which are left alone.
bool IsOurs(const void* base);
// Whether `path` lies outside the system's folders: a module of the host.
bool IsHostPath(const wchar_t* path, unsigned length);

// Routes the import slots of the module at `base`.
void RouteModule(void* base, bool host_module);
// Routes every module loaded now, and each that the loader maps later.
void RouteLoadedModules();

// The routes of CreateProcessA and CreateProcessW, and what they do with
// a child started suspended: reach it (false when it runs unbound).
BOOL WINAPI RoutedCreateProcessA(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                 LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);
BOOL WINAPI RoutedCreateProcessW(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                 LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
bool ReachChild(HANDLE process, DWORD pid);

// Byte strings, without a runtime.
bool SameText(const char* a, const char* b);

}  // namespace reach
