#pragma once

// The smart search client's application: the command line, then the main
// window for the program's whole life.

#include "cmdline/ClientCommandLine.h"

class CEventSearchApp {
public:
    // Parses the command line, runs the main window, and returns the exit code.
    int InitInstance(const std::string& commandLine);
    const tagCLIENTCOMMANDLINE& Values() const { return m_values; }

private:
    tagCLIENTCOMMANDLINE m_values;
};
