#pragma once

// The user changes made on the users page between two saves, each compared
// with the baseline (the users as loaded, or as saved by the last Apply), so
// that a change undone again, or a user added and deleted again, leaves no
// entry. Each entry keeps the time it was made and is written to the change
// log once, as a record of kind 201 whose item index is the entry's kind.
//
// Room: 203 entries; adds and deletes are recorded while fewer than 202 are
// in use, modifies while fewer than 203. Later changes are saved, not logged.

#include "UserInfo.h"
#include "WinTypes.h"

#include <functional>
#include <string>

class CSettingLog;

inline constexpr int USER_CHANGE_ADD = 1;
inline constexpr int USER_CHANGE_MODIFY = 2;
inline constexpr int USER_CHANGE_DELETE = 3;

struct tagUSERCHANGE {
    int nKind;              // USER_CHANGE_*
    win::SYSTEMTIME stTime; // local time of the change
    USERINFO user;          // after the change; for a delete, as deleted
};

class CUserChangeList {
public:
    using Clock = std::function<win::SYSTEMTIME()>;

    CUserChangeList();

    // The users the changes are compared with (at most MAX_USER).
    void SetBaseline(const USERINFO* users, int count);
    void RecordAdd(const USERINFO& user);
    // `before`: the stored user before the change; `after`: what is stored now.
    void RecordModify(const USERINFO& before, const USERINFO& after);
    void RecordDelete(const USERINFO& user);
    void Clear() { m_nCount = 0; }

    int GetCount() const { return m_nCount; }
    const tagUSERCHANGE& GetEntry(int i) const { return m_entries[i]; }
    int GetBaselineCount() const { return m_nBaselineCount; }

    // "<logged-in user>, <name>, <level>, " and the marks of the list columns
    // 2 to 10, cut to 299 bytes. A password never appears.
    static std::string LogText(const tagUSERCHANGE& entry, const std::string& loggedInUser);
    // Writes one record per entry, in order; the number written.
    int Log(CSettingLog& log, const std::string& loggedInUser) const;

    // Where new entries take their time (tests move it by hand).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    static bool SameName(const USERINFO& a, const USERINFO& b);
    static bool SameRecord(const USERINFO& a, const USERINFO& b);

private:
    void Append(int kind, const USERINFO& user);
    void RemoveAt(int index);

    tagUSERCHANGE m_entries[MAX_USER];
    int m_nCount = 0;
    USERINFO m_baseline[MAX_USER];
    int m_nBaselineCount = 0;
    Clock m_clock;
};
