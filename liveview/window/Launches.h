#pragma once

// The programs the live-view client starts for a site or its profile: the
// search client, the event viewer on the profile's journal and the remote-
// setup program of the site's capture-board type. Everything goes on their
// command lines as an argument vector, never through a shell; passwords go
// only where the peer's command line asks for them and are never logged.

#include "WinTypes.h"
#include "profile/SiteProfile.h"

#include <string>

// The file names of the two programs beside the client.
constexpr const char* SEARCH_CLIENT_PROGRAM = "Sarnek.exe";
constexpr const char* JOURNAL_VIEWER_PROGRAM = "Ralvick.exe";

// "Sarnek.exe /r<address> /h<window> /p<port1> /a<user> /b<password>"; the
// address is the site's resolved one. True when started.
bool LaunchSearchClient(win::HWND owner, const SiteRecord& site);

// "Ralvick.exe /d<log folder> /f<journal file>". True when started.
bool LaunchJournalViewer(const char* logFolder, const std::string& journalFile);

// The folder the programs are found in: the client's own, or the one a
// test puts in place (empty restores it).
std::string ProgramFolder();
void SetProgramFolderForTesting(const std::string& folder);

// The setup program's folder and file for a board type (0..5); false for any
// other type.
bool SetupProgramFor(int boardType, std::string& folder, std::string& program);

// Starts the type's setup program in its own folder as its working folder:
// "/r<address> /a<user> /b<password> /G<port1> /T<port2> /S<port3> /p<port4>".
// Returns 1 when started (the client then gives memory back), else 0.
int LaunchSetupProgram(const SiteRecord& site, int boardType);
