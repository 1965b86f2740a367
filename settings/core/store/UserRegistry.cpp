/*
 * Forwards import and export to the userlist functions, adding only the choice of hive and a
 * buffer kept between imports. SetAllUsers must come before either call; without it the current
 * user's hive is used.
 */
#include "UserRegistry.h"

#include "UserList.h"

CUserRegistry::CUserRegistry() : m_hRoot(win::HKEY_CURRENT_USER) {}

CUserRegistry::~CUserRegistry() = default;

void CUserRegistry::SetAllUsers(int flag)
{
    m_hRoot = flag ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
}

int CUserRegistry::ImportUsers(int channelCount)
{
    if (!m_pBuffer)
        m_pBuffer = std::make_unique<USERINFO[]>(MAX_USER);
    return userlist::ReadUsers(m_hRoot, m_pBuffer.get(), channelCount, userlist::ChannelRule::Import);
}

int CUserRegistry::ExportUsers(const USERINFO* records, int count, int channelCount)
{
    return userlist::WriteUsers(m_hRoot, records, count, channelCount);
}
