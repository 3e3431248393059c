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

namespace {

// A plan's bytes, without a runtime's memcpy.
void CopyPlan(const void* from, void* to) {
  const auto* f = static_cast<const unsigned char*>(from);
  auto* t = static_cast<unsigned char*>(to);
  for (unsigned i = 0; i < sizeof(ReachPlan); ++i) t[i] = f[i];
}

}  // namespace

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
    CopyPlan(&plan, view);
    view->handle = reinterpret_cast<std::uintptr_t>(theirs);
  }
  if (view != nullptr) UnmapViewOfFile(view);
  CloseHandle(mapping);
  return ok;
}

namespace {

// Whether `handle` is a mapping that holds `plan` as it was read: the
// handle that the plan names is this process's own only then, and only
// then is it closed.
bool HoldsThePlan(HANDLE handle, const ReachPlan& plan) {
  const void* view = MapViewOfFile(handle, FILE_MAP_READ, 0, 0, sizeof plan);
  if (view == nullptr) return false;
  const auto* a = static_cast<const unsigned char*>(view);
  const auto* b = reinterpret_cast<const unsigned char*>(&plan);
  unsigned i = 0;
  while (i < sizeof plan && a[i] == b[i]) ++i;
  UnmapViewOfFile(view);
  return i == sizeof plan;
}

}  // namespace

bool TakePlan(ReachPlan& plan) {
  wchar_t name[kPlanNameRoom];
  PlanName(GetCurrentProcessId(), name);
  const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  if (mapping == nullptr) return false;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof plan);
  bool ok = false;
  if (view != nullptr) {
    CopyPlan(view, &plan);
    UnmapViewOfFile(view);
    // The plan comes from another process: every field that is read is
    // checked first, and a plan that fails one is not followed.
    ok = Holds(plan);
    const auto theirs = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(plan.handle));
    if (ok && theirs != nullptr && theirs != mapping && HoldsThePlan(theirs, plan)) CloseHandle(theirs);
  }
  CloseHandle(mapping);
  return ok;
}

}  // namespace proc
