#include "SearchCommandLine.h"

#include "cmdline/ClientCommandLine.h"

tagSEARCHCOMMANDLINE ParseSearchCommandLine(const std::string& line)
{
    // The same grammar as the smart search client's; the options this client
    // has no use for (/c, /t) are read and left aside.
    const tagCLIENTCOMMANDLINE values = ParseClientCommandLine(line);
    tagSEARCHCOMMANDLINE out;
    out.strUser = values.strUser;
    out.strPassword = values.strPassword;
    out.strAddress = values.strAddress;
    out.nPort = values.nPort;
    return out;
}
