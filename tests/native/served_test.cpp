// What bind and run take: mirelo's own DLLs told by the names that an
// import table or an export directory gives them (any case, with or
// without a folder and ".dll"), and where each chosen name goes, in a
// bind's routes and in run's plan alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dlls.h"
#include "names.h"
#include "routing.h"

namespace {

TEST(Served, OwnDllsByTheirNames) {
  using served::IsBridgeDll;
  using served::IsMireloDll;
  using served::IsOwnDll;
  const struct {
    const char* name;
    bool mirelo, bridge, own;
  } cases[] = {
      {"mirelo.dll", true, false, true},
      {"MIRELO", true, false, true},
      {"C:\\Program Files\\App\\Mirelo.DLL", true, false, true},
      {"mirelo-bridge", false, true, true},
      {"plugins/mirelo-bridge.dll", false, true, true},
      {"mirelo-reach.dll", false, false, true},
      {"Mirelo-Reach", false, false, true},
      {"mirelo2.dll", false, false, false},
      {"mirelo.d", false, false, false},
      {"mirelo-reach.exe", false, false, false},
      {"mirelo.dll\\", false, false, false},
      {"kernel32.dll", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(served::IsMireloDll(c.name), c.mirelo);
    EXPECT_EQ(served::IsBridgeDll(c.name), c.bridge);
    EXPECT_EQ(served::IsOwnDll(c.name), c.own);
  }
}

// Where a bind sends each name, from KERNEL32 and USER32 alike: the
// conversions, GetLocaleInfoA and the bridge's own through the bridge
// unless --direct, the rest to mirelo.dll.
TEST(Served, WhereEachNameGoes) {
  const served::Targets targets = served::TargetsUnder("C:\\m");
  const struct {
    const char* name;
    bool direct;
    const std::string* to;
  } cases[] = {
      {"MultiByteToWideChar", false, &targets.bridge}, {"MultiByteToWideChar", true, &targets.mirelo},
      {"GetLocaleInfoA", false, &targets.bridge},      {"CompareStringA", false, &targets.mirelo},
      {"CharUpperA", false, &targets.mirelo},          {"CharUpperA", true, &targets.mirelo},
      {"GetACP", false, &targets.bridge},              {"GetLocaleInfoW", false, &targets.bridge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.direct ? " --direct" : ""));
    const std::vector<std::string> names = {c.name};
    const pe::Routes routes = served::Routed(names, c.direct, targets);
    for (const char* dll : {"KERNEL32.dll", "user32.dll", "USER32"}) EXPECT_EQ(routes.by_name(dll, c.name), *c.to);
    EXPECT_EQ(routes.by_name("C:\\Windows\\kernel32.dll", c.name), "");
    EXPECT_EQ(routes.by_name("msvcrt.dll", c.name), "");
  }
}

// run's plan sends each chosen name where its own bind does, with the
// reach DLL first; --host-only binds as bind does and hands no plan.
TEST(Served, RunsPlanFollowsTheRoutes) {
  const served::Targets targets = served::TargetsUnder("C:\\m");
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    const std::vector<std::string> names = served::SelectNames({}, {}, direct);
    const served::RunRoutes run = served::RoutedForRun(names, direct, targets, false);
    ASSERT_TRUE(run.reaches);
    ASSERT_FALSE(run.routes.load_first.empty());
    EXPECT_EQ(run.routes.load_first[0].dll, targets.reach);
    EXPECT_EQ(run.routes.load_first[0].ordinal, proc::kReachOrdinal);
    EXPECT_TRUE(run.routes.serves_at_run_time);
    EXPECT_EQ(std::string(run.plan.dlls[proc::ReachPlan::kReach]), targets.reach);
    EXPECT_EQ(std::string(run.plan.dlls[proc::ReachPlan::kBridge]), targets.bridge);
    ASSERT_EQ(run.plan.route_count, names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const proc::ReachPlan::Route& r = run.plan.routes[i];
      EXPECT_EQ(r.name, names[i]);
      const std::string& to = r.to == proc::ReachPlan::kBridge ? targets.bridge : targets.mirelo;
      EXPECT_EQ(run.routes.by_name("USER32.dll", names[i]), to) << names[i];
    }
    const served::RunRoutes host_only = served::RoutedForRun(names, direct, targets, true);
    EXPECT_FALSE(host_only.reaches);
    EXPECT_FALSE(host_only.routes.serves_at_run_time);
    EXPECT_EQ(host_only.routes.load_first.size(), direct ? 0u : 1u);  // mirelo.dll by its path, for the bridge
  }
}

// A plan comes from another process, which may have written anything:
// each field that its reader follows is checked, and a plan with one fault
// is refused.
TEST(Served, HostilePlansAreRefused) {
  using proc::ReachPlan;
  const served::Targets targets = served::TargetsUnder("C:\\m");
  const std::vector<std::string> names = served::SelectNames({}, {}, false);
  // The rooms past the routes counted hold routes too, so that a reader
  // that went past the count would find nothing else wrong.
  ReachPlan good = served::RoutedForRun(names, false, targets, false).plan;
  for (std::uint32_t i = good.route_count; i < ReachPlan::kMaxRoutes; ++i) good.routes[i] = good.routes[0];
  ASSERT_TRUE(proc::Holds(good));
  const struct {
    const char* fault;
    void (*plant)(ReachPlan&);
  } cases[] = {
      {"magic", [](ReachPlan& p) { p.magic ^= 1; }},
      {"size", [](ReachPlan& p) { p.size -= 4; }},
      {"one route past the room", [](ReachPlan& p) { p.route_count = ReachPlan::kMaxRoutes + 1; }},
      {"a count that wraps", [](ReachPlan& p) { p.route_count = 0xFFFFFFFFu; }},
            {"the reach DLL's path unended", [](ReachPlan& p) { std::fill(p.dlls[0], p.dlls[0] + ReachPlan::kPathRoom, 'x'); }},
      {"no reach DLL", [](ReachPlan& p) { p.dlls[ReachPlan::kReach][0] = 0; }},
      {"the bridge's path unended", [](ReachPlan& p) { std::fill(p.dlls[2], p.dlls[2] + ReachPlan::kPathRoom, 'x'); }},
      {"a name unended", [](ReachPlan& p) { std::fill(p.routes[3].name, p.routes[3].name + ReachPlan::kNameRoom, 'x'); }},
      {"an empty name", [](ReachPlan& p) { p.routes[0].name[0] = 0; }},
      {"a route to the reach DLL", [](ReachPlan& p) { p.routes[1].to = ReachPlan::kReach; }},
      {"a route past the DLLs", [](ReachPlan& p) { p.routes[1].to = ReachPlan::kDllCount; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ReachPlan plan = good;
    c.plant(plan);
    EXPECT_FALSE(proc::Holds(plan));
  }
  // What a reader passes over holds no fault: the rooms past the routes
  // counted, an empty bridge, and a name that fills its room but for
  // its end.
  ReachPlan plan = good;
  plan.route_count = 2;
  std::fill(plan.routes[5].name, plan.routes[5].name + ReachPlan::kNameRoom, 'x');
  plan.dlls[ReachPlan::kBridge][0] = 0;
  std::fill(plan.routes[0].name, plan.routes[0].name + ReachPlan::kNameRoom - 1, 'x');
  plan.routes[0].name[ReachPlan::kNameRoom - 1] = 0;
  EXPECT_TRUE(proc::Holds(plan));
}

}  // namespace
