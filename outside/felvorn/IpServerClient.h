#pragma once

// The two questions a viewer puts to an IP server: "register me under this
// code" and "where is the recorder of this name now". One short connection
// each, no log-in: nothing secret travels.

#include "WinTypes.h"

#include <string>

// "host" or "host:port"; port 3000 when none is given.
bool SplitServerAddress(const std::string& strServer, std::string& host, int& port);

// The address (at most 49 characters) the server holds for a name.
bool LookupSiteAddress(const std::string& strServer, const std::string& strName, win::WORD wSecurity,
                       std::string& address, int nTimeoutMs);

bool RegisterViewer(const std::string& strServer, const std::string& strCode, win::WORD wSecurity,
                    int nTimeoutMs);
