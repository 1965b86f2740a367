#pragma once

// The user list as the settings backup and restore sees it: imported from
// the registry into a buffer of its own, and exported from records the
// caller holds. The list format is that of CSettingStore's user family (see
// UserList.h); an import clears the channels of any level other than
// administrator, user and guest.

#include "UserInfo.h"
#include "WinTypes.h"

#include <memory>

class CUserRegistry {
public:
    CUserRegistry();
    virtual ~CUserRegistry();
    CUserRegistry(const CUserRegistry&) = delete;
    CUserRegistry& operator=(const CUserRegistry&) = delete;

    // HKEY_LOCAL_MACHINE when flag is non-zero, else HKEY_CURRENT_USER.
    void SetAllUsers(int flag);

    // Reads the list into the buffer (MAX_USER records, created on first
    // use); returns the number of users read. channelCount is the recorder's
    // camera count (the application's channel count).
    int ImportUsers(int channelCount);

    // The imported records; null before the first import.
    USERINFO* GetBuffer() { return m_pBuffer.get(); }

    // Writes the records as CSettingStore::SaveUsers does: 1 when "TotalUser"
    // and "DefaultUser" were written, 0 otherwise and for a null array or a
    // count outside 0..202.
    int ExportUsers(const USERINFO* records, int count, int channelCount);

private:
    std::unique_ptr<USERINFO[]> m_pBuffer;
    win::HKEY m_hRoot;
};
