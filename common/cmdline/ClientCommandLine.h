#pragma once

// The command line the search client hands to the programs it starts, and
// that outside callers give the pop-up player:
// "/r<address> /h<window> /p<port> /a<user> /b<password> /c<camera> /t<time>".

#include <string>

struct tagCLIENTCOMMANDLINE {
    std::string strUser;
    std::string strPassword;
    std::string strAddress;
    std::string strTime;
    int nCamera = 0;
    int nPort = 0; // 0 = not given
};

// /a user, /b password, /r address, /t time (254 characters each), /c camera
// and /p port (9 characters each, converted as atoi does). The letter may be
// of either case. A value runs to the next blank or '/'; an over-long value is
// cut and its rest skipped up to the next '/'. Any other letter is skipped
// with its '/', and so is every character outside an option. An option given
// twice keeps its last value; one not given keeps what `defaults` holds.
tagCLIENTCOMMANDLINE ParseClientCommandLine(const std::string& commandLine,
                                            const tagCLIENTCOMMANDLINE& defaults = {});

// The program's arguments joined with blanks, as Windows hands a command line over.
std::string JoinCommandLine(int argc, char** argv);
