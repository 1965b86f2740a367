#pragma once

// The dial-up control's calls into remote access: the modem lookup, the
// phonebook entry, the dial, the first dial error and the hang-up.

#include "Ras.h"

#include <functional>
#include <string>

namespace jorvel {

using win::DWORD;
using win::HRASCONN;

inline constexpr char kNoModemCount[] = "Fail to get modem count!";
inline constexpr char kNoModem[] = "There is no modem installed in your computer!";
inline constexpr char kNoModemName[] = "Fail to get Modem name!";

class CRasDialer {
public:
    CRasDialer();

    // Finds the first device of type "modem" (any case). False with the text
    // for the message in *message.
    static bool LookupModem(std::string* modemName, std::string* message);
    // Writes a new entry, or leaves an existing one (183) unchanged.
    static DWORD WriteEntry(const std::string& name, const std::string& number, const std::string& modemName);
    static bool IsEntryConnected(const std::string& name);

    // Starts a dial; the handle goes to *connection. *pbKnown tells whether
    // the handle was given out before: the entry's earlier connection, not
    // yet hung up, answered instead of a new dial (which may itself be
    // connected already when the modem answers at once).
    DWORD Dial(const std::string& name, const std::string& number, const std::string& user,
               const std::string& password, HRASCONN* connection, bool* pbKnown = nullptr);
    // The first error the notifier recorded for a dial, with its extended code.
    static bool DialError(HRASCONN connection, DWORD* error, DWORD* extended);

    // Hangs up the held connection (polling until its handle is gone, pumping
    // messages), or without one the active connection of the entry.
    bool HangUp(const std::string& entryName, const std::function<void()>& pump);

    HRASCONN m_hRasConn = 0;
    win::RASCONNSTATUSA m_rasConnStatus;

private:
    static void Notifier(HRASCONN connection, win::UINT msg, win::RASCONNSTATE state, DWORD error, DWORD extended);
    static void Forget(HRASCONN connection);
};

} // namespace jorvel
