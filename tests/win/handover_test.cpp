// The hand-over of run's plan to a process started suspended, as
// mirelo.exe and the reach DLL make it: the child takes the plan that it
// was handed, and runs without one where a mapping of the plan's name
// was there first or the plan fails a check. The child (plan_child.c)
// loads mirelo-reach.dll and tells through its exit code whether its
// import was routed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "handover.h"
#include "names.h"
#include "routing.h"

namespace {

constexpr DWORD kRouted = 0x26;  // LANG_LATVIAN
constexpr DWORD kSystems = 0x09;  // the prefix's English

std::wstring Folder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }  // the build folder is ASCII

// The plan that run makes for a child beside this program.
proc::ReachPlan GoodPlan() {
  const served::Targets targets = served::TargetsUnder(Narrow(Folder()));
  const std::vector<std::string> names = served::SelectNames({}, {}, false);
  return served::RoutedForRun(names, false, targets, false).plan;
}

// The child, started suspended.
struct Child {
  PROCESS_INFORMATION pi{};
  Child() {
    const std::wstring folder = Folder();
    std::wstring line = L"\"" + folder + L"win_plan_child.exe\" \"" + folder + L"mirelo-reach.dll\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    EXPECT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
  }
  DWORD ResumeAndWait() const {
    ResumeThread(pi.hThread);
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
  ~Child() {
    TerminateProcess(pi.hProcess, 99);  // one that did not end in time
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
};

TEST(HandOver, TheChildTakesItsPlan) {
  const Child child;
  ASSERT_TRUE(proc::HandOver(child.pi.hProcess, child.pi.dwProcessId, GoodPlan()));
  EXPECT_EQ(child.ResumeAndWait(), kRouted);
}

TEST(HandOver, AMappingThatWasThereFirstIsRefused) {
  const Child child;
  wchar_t name[proc::kPlanNameRoom];
  proc::PlanName(child.pi.dwProcessId, name);
  const HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(proc::ReachPlan), name);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(proc::HandOver(child.pi.hProcess, child.pi.dwProcessId, GoodPlan()));
  EXPECT_EQ(child.ResumeAndWait(), kSystems);
  CloseHandle(first);
}

TEST(HandOver, AHostilePlanIsNotFollowed) {
  using proc::ReachPlan;
  const struct {
    const char* fault;
    void (*plant)(ReachPlan&);
  } cases[] = {
      {"a count past the room", [](ReachPlan& p) { p.route_count = 0x7FFFFFFF; }},
      {"a route past the DLLs", [](ReachPlan& p) { p.routes[0].to = 0x1000; }},
      {"a name unended", [](ReachPlan& p) {
         for (ReachPlan::Route& r : p.routes) std::fill(r.name, r.name + ReachPlan::kNameRoom, 'G');
       }},
      {"a path unended", [](ReachPlan& p) { std::fill(p.dlls[1], p.dlls[1] + ReachPlan::kPathRoom, 'C'); }},
      {"another size", [](ReachPlan& p) { p.size = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ReachPlan plan = GoodPlan();
    c.plant(plan);
    const Child child;
    ASSERT_TRUE(proc::HandOver(child.pi.hProcess, child.pi.dwProcessId, plan));
    EXPECT_EQ(child.ResumeAndWait(), kSystems);
  }
}

}  // namespace
