#pragma once

// The search client's application: reads the command line, finds the
// program folder, runs the main window until it ends.

#include "SearchCommandLine.h"

#include <string>

class CSearchApp {
public:
    // argv after the program name, joined as Windows gives a command line.
    static std::string CommandLineOf(int argc, char** argv);

    int InitInstance(const std::string& commandLine);

    tagSEARCHCOMMANDLINE m_commandLine;
    std::string m_strProgramFolder;
};
