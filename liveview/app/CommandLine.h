#pragma once

// The live-view client's command line: a direct connection to one recorder.
//   /1../4 ports 1-4, /5 port 7, /A address, /D site name, /U user, /P password
// A value runs to the next '/' or blank (so a value cannot hold either), at
// most 254 characters; name, user and password are kept to 19 characters,
// the address to 49. The password is never logged.

#include <string>
#include <vector>

struct tagLIVECOMMANDLINE {
    char szName[20] = {};
    char szAddress[50] = {};
    char szUser[20] = {};
    char szPassword[20] = {};
    int nPort1 = 3000;
    int nPort2 = 3001;
    int nPort3 = 8800;
    int nPort4 = 3003;
    int nPort7 = 3007;
    bool bName = false;
    bool bAddress = false;
    bool bUser = false;
    bool bPassword = false;

    // All four came with values: connect at once, without the login dialog.
    bool IsDirect() const { return bName && bAddress && bUser && bPassword; }
};

tagLIVECOMMANDLINE ParseLiveCommandLine(const char* text);

// The program's arguments joined by blanks, as the system hands a command
// line over.
std::string JoinArguments(const std::vector<std::string>& args);
