#pragma once

// The pop-up player's application: the command line, the debugger line, then
// the window for the program's whole life.

#include "cmdline/ClientCommandLine.h"

#include <functional>
#include <string>

class CPopupPlayerApp {
public:
    // Runs the window from the program folder (skin/ and CFG/ below it).
    int InitInstance(const std::string& commandLine, const std::string& programFolder);
    const tagCLIENTCOMMANDLINE& Values() const { return m_values; }

private:
    tagCLIENTCOMMANDLINE m_values;
};
