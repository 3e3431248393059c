// Where mirelo.exe goes in a program manager's command: after the Wine it
// names (Lutris' command prefix) or Proton's verb (Steam's %command%),
// behind whatever wraps them, and never past the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine_command.h"

namespace {

TEST(WineCommand, TheManagersWordsBeforeMireloExe) {
  const struct {
    std::vector<std::string> operands;
    std::size_t words;
  } cases[] = {
      // The program itself: mirelo starts the Wine on PATH.
      {{"/home/me/App/app.exe", "wine", "/x"}, 0},
      {{"C:\\App\\APP.EXE"}, 0},
      {{"app.lnk", "proton", "run"}, 0},
      {{"setup.BAT"}, 0},
      // Lutris: its prefix, then `wine PROGRAM ARGS...`.
      {{"/opt/runners/wine-ge/bin/wine", "/home/me/App/app.exe", "-x"}, 1},
      {{"wine64", "app.exe"}, 1},
      // Steam: its wrappers, then `proton VERB PROGRAM ARGS...`.
      {{"/steam/reaper", "SteamLaunch", "AppId=7", "--", "/steam/Proton 8.0/proton", "waitforexitandrun",
        "/games/app.exe"},
       6},
      {{"proton", "run", "app.exe"}, 2},
      // Proton with no verb after it, a Wine named after the program, and
      // names that only look like Wine's.
      {{"proton"}, 0},
      {{"proton", "run"}, 0},
      {{"app.exe", "/usr/bin/wine"}, 0},
      {{"winecfg", "app.exe"}, 0},
      {{"/usr/bin/wine-wrapper", "app.exe"}, 0},
      {{".exe"}, 0},
      {{}, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(launch::ManagersWords(cases[i].operands), cases[i].words) << "case " << i;
}

}  // namespace
