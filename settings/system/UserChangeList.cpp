/*
 * Keeps a short list of pending user changes beside a copy of the users they are measured against,
 * and turns the list into log records. SetBaseline sets the reference, the Record methods add,
 * update or drop entries by user name, and Log writes what is left. Neither SetBaseline nor Log
 * empties the list, so the caller has to call Clear, or the same entries are written again by the
 * next Log.
 */
#include "UserChangeList.h"

#include "PageLog.h"
#include "settinglog/SettingLogRecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

CUserChangeList::CUserChangeList() : m_entries{}, m_baseline{}, m_clock(PageLogTimeNow) {}

bool CUserChangeList::SameName(const USERINFO& a, const USERINFO& b)
{
    // The comparison is case-sensitive and bounded by the field, so a name that fills it without a
    // terminator is not read past its end.
    return std::strncmp(a.szName, b.szName, sizeof(a.szName)) == 0;
}

bool CUserChangeList::SameRecord(const USERINFO& a, const USERINFO& b)
{
    // The whole byte image is compared, so a changed password counts as a change even though the
    // log text does not show it.
    return UserInfoToBytes(a) == UserInfoToBytes(b);
}

void CUserChangeList::SetBaseline(const USERINFO* users, int count)
{
    // A null list gives an empty baseline, a negative count becomes 0, and users beyond MAX_USER
    // are dropped.
    m_nBaselineCount = users ? std::clamp(count, 0, MAX_USER) : 0;
    for (int i = 0; i < m_nBaselineCount; ++i)
        m_baseline[i] = users[i];
}

void CUserChangeList::Append(int kind, const USERINFO& user)
{
    // There is no bounds check here: each caller tests m_nCount first. The time is taken now, not
    // when the list is logged.
    tagUSERCHANGE& entry = m_entries[m_nCount++];
    entry.nKind = kind;
    entry.stTime = m_clock();
    entry.user = user;
}

void CUserChangeList::RemoveAt(int index)
{
    for (int i = index; i + 1 < m_nCount; ++i)
        m_entries[i] = m_entries[i + 1];
    --m_nCount;
}

void CUserChangeList::RecordAdd(const USERINFO& user)
{
    if (m_nCount < MAX_USER - 1)
        Append(USER_CHANGE_ADD, user);
}

void CUserChangeList::RecordModify(const USERINFO& before, const USERINFO& after)
{
    int entry = -1;
    if (m_nCount < MAX_USER - 1)
        for (int i = 0; i < m_nCount && entry < 0; ++i)
            if (SameName(m_entries[i].user, before))
                entry = i;
    int base = -1;
    if (m_nBaselineCount < MAX_USER - 1)
        for (int i = 0; i < m_nBaselineCount && base < 0; ++i)
            if (SameName(m_baseline[i], before))
                base = i;
    if (entry >= 0 && base >= 0) {
        // Back at the baseline record means nothing is left to report. Otherwise the entry takes
        // the new record but keeps its kind and its first time, so two edits of one user give one
        // entry.
        if (SameRecord(after, m_baseline[base]))
            RemoveAt(entry);
        else
            m_entries[entry].user = after;
        return;
    }
    // Storing a user unchanged leaves no entry.
    if (base >= 0 && SameRecord(after, m_baseline[base]))
        return;
    if (m_nCount < MAX_USER)
        Append(USER_CHANGE_MODIFY, after);
}

void CUserChangeList::RecordDelete(const USERINFO& user)
{
    bool inBaseline = false;
    for (int i = 0; i < m_nBaselineCount && !inBaseline; ++i)
        inBaseline = SameName(m_baseline[i], user);
    bool removedDelete = false;
    // The index stays put after a removal because the next entry has moved into its place;
    // advancing would skip it.
    for (int i = 0; i < m_nCount;) {
        if (SameName(m_entries[i].user, user)) {
            removedDelete = removedDelete || m_entries[i].nKind == USER_CHANGE_DELETE;
            RemoveAt(i);
        } else {
            ++i;
        }
    }
    // A user who is not in the baseline was added since, so dropping the entries is enough and no
    // delete is recorded.
    if (inBaseline && !removedDelete && m_nCount < MAX_USER - 1)
        Append(USER_CHANGE_DELETE, user);
}

std::string CUserChangeList::LogText(const tagUSERCHANGE& entry, const std::string& loggedInUser)
{
    const USERINFO& u = entry.user;
    std::string text = loggedInUser + ", ";
    text.append(u.szName, strnlen(u.szName, sizeof(u.szName)));
    text += ", ";
    switch (u.nLevel) {
    case USER_LEVEL_ADMIN: text += "Admin, "; break;
    case USER_LEVEL_USER: text += "User, "; break;
    case USER_LEVEL_GUEST: text += "Guest, "; break;
    default: break;
    }
    // The order is that of the list columns, not of nRights. For a guest "eve" with only
    // nRights[2] set, changed by "admin", the text is "admin, eve, Guest, X, X, X, X, X, X, X, X,
    // O".
    const bool marks[] = {u.nDefault == 1, u.nRights[0] == 1, u.nRights[5] == 1, u.nRights[6] == 1,
                          u.nRights[1] == 1, u.nRights[4] == 1, u.nRights[3] == 1, u.nValue5 != 0};
    for (bool on : marks)
        text += on ? "O, " : "X, ";
    text += u.nRights[2] == 1 ? "O" : "X";
    return text;
}

int CUserChangeList::Log(CSettingLog& log, const std::string& loggedInUser) const
{
    std::vector<tagPAGELOGENTRY> entries;
    for (int i = 0; i < m_nCount; ++i)
        entries.push_back({m_entries[i].nKind, m_entries[i].stTime, LogText(m_entries[i], loggedInUser)});
    if (entries.empty())
        return 0;
    return WritePageLog(log, LOG_KIND_USERS, entries);
}
