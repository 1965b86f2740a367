#pragma once

// The search client's command line, as the live-view client writes it:
// "/r<address> /h<window> /p<port> /a<user> /b<password>".

#include <string>

struct tagSEARCHCOMMANDLINE {
    std::string strUser;
    std::string strPassword;
    std::string strAddress;
    int nPort = 0; // 0 = not given
};

// /a user, /b password, /r address (254 characters each), /p port (9
// characters, converted as atoi does). The letter may be of either case. A
// value runs to the next blank or '/'; an over-long value is cut and its
// rest skipped up to the next '/'. Any other letter is skipped with its '/'.
tagSEARCHCOMMANDLINE ParseSearchCommandLine(const std::string& commandLine);
