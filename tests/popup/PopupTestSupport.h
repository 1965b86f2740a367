#pragma once

// What the pop-up player's window tests share: a program folder of the
// test's own and the command-line defaults the player starts from.

#include "TempRoot.h"
#include "cmdline/ClientCommandLine.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace popuptest {

// A program folder of the test's own: the built skin, and a CFG/display.ini
// when one is given.
inline std::string SkinProgramFolder(const std::string &display = {}) {
  const std::string folder = testsupport::Root() + "/program";
  std::filesystem::create_directories(folder + "/skin");
  std::filesystem::create_directories(folder + "/CFG");
  for (const char *name : {"Nestrel.bmp", "Nestrel.ini"})
    std::filesystem::copy_file(
        std::string(OSTREL_BIN_DIR) + "/skin/" + name, folder + "/skin/" + name,
        std::filesystem::copy_options::overwrite_existing);
  if (!display.empty())
    std::ofstream(folder + "/CFG/display.ini") << display;
  return folder;
}

// The command line's defaults with no time given.
inline tagCLIENTCOMMANDLINE Defaults() {
  tagCLIENTCOMMANDLINE d;
  d.strTime = "00000000000000";
  return d;
}

} // namespace popuptest
