/*
 * Open, Close and Play take the same mutex, so a block arriving on another thread cannot reach the
 * wave device while it is being opened or closed.
 */
#include "pane/SoundPlayer.h"

int CSoundPlayer::Open()
{
    std::lock_guard lock(m_mutex);
    if (m_bOpen)
        return 0;
    m_bOpen = m_device.OpenWaveOut(8, 16, 8000);
    return m_bOpen ? 1 : 0;
}

void CSoundPlayer::Close()
{
    std::lock_guard lock(m_mutex);
    if (!m_bOpen)
        return;
    m_bOpen = false;
    m_device.CloseWaveOut();
}

void CSoundPlayer::Play(const win::BYTE* data, int length)
{
    if (!data || length <= 0)
        return;
    std::lock_guard lock(m_mutex);
    if (m_bOpen)
        m_device.Write(data, static_cast<win::DWORD>(length));
}
