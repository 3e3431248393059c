// The plan handed from a process to one it starts, through a named
// mapping that the started process holds a handle of until it has read
// it. Kernel32 alone, no runtime: mirelo.exe and mirelo-reach.dll both
// build it.
#include <windows.h>

#include "handover.h"

namespace proc {

void PlanName(std::uint32_t pid, wchar_t* out) {
  const wchar_t prefix[] = L"Local\\mirelo-reach-plan-";
  unsigned at = 0;
  for (const wchar_t* p = prefix; *p != 0; ++p) out[at++] = *p;
  wchar_t digits[10];
  unsigned n = 0;
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + pid % 10);
    pid /= 10;
  } while (pid != 0);
  while (n != 0) out[at++] = digits[--n];
  out[at] = 0;
}

bool HandOver(void* process, std::uint32_t pid, const ReachPlan& plan) {
  wchar_t name[kPlanNameRoom];
  PlanName(pid, name);
  const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof plan, name);
  if (mapping == nullptr) return false;
  // A mapping of the name that some other process made is not the plan.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mapping);
    return false;
  }
  HANDLE theirs = nullptr;
  auto* view = static_cast<ReachPlan*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof plan));
  const bool ok = view != nullptr && DuplicateHandle(GetCurrentProcess(), mapping, process, &theirs, 0, FALSE,
                                                     DUPLICATE_SAME_ACCESS);
  if (ok) {
    const auto* from = reinterpret_cast<const unsigned char*>(&plan);
    auto* to = reinterpret_cast<unsigned char*>(view);
    for (unsigned i = 0; i < sizeof plan; ++i) to[i] = from[i];
    view->handle = reinterpret_cast<std::uintptr_t>(theirs);
  }
  if (view != nullptr) UnmapViewOfFile(view);
  CloseHandle(mapping);
  return ok;
}

bool TakePlan(ReachPlan& plan) {
  wchar_t name[kPlanNameRoom];
  PlanName(GetCurrentProcessId(), name);
  const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  if (mapping == nullptr) return false;
  const auto* view = static_cast<const ReachPlan*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof plan));
  bool ok = false;
  if (view != nullptr) {
    const auto* from = reinterpret_cast<const unsigned char*>(view);
    auto* to = reinterpret_cast<unsigned char*>(&plan);
    for (unsigned i = 0; i < sizeof plan; ++i) to[i] = from[i];
    UnmapViewOfFile(view);
    ok = plan.magic == ReachPlan::kMagic && plan.size == sizeof plan && plan.route_count <= ReachPlan::kMaxRoutes;
    if (ok && plan.handle != 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(plan.handle)));
    // Every text ends within its room, whatever the writer left there.
    for (auto& dll : plan.dlls) dll[ReachPlan::kPathRoom - 1] = 0;
    for (auto& route : plan.routes) route.name[ReachPlan::kNameRoom - 1] = 0;
  }
  CloseHandle(mapping);
  return ok;
}

}  // namespace proc
