/*
 * Narrows the general wave device to what search sound needs: a fixed 8000 Hz output rate, checks
 * before capture and writing, and a hook, OnWaveOutDone, called for each finished output block.
 */
#include "SearchWaveDevice.h"

// Virtual calls made from here no longer reach a derived class's overrides, as that part is
// already destroyed.
CSearchWaveDevice::~CSearchWaveDevice()
{
    CloseWaveIn();
    CloseWaveOut();
}

bool CSearchWaveDevice::StartWaveIn(int count)
{
    if (!IsInOpen())
        return false;
    m_nCaptureBuffers = count;
    return CWaveDevice::StartWaveIn(count);
}

bool CSearchWaveDevice::OpenWaveOut(int lengthFactor, int bitsPerSample)
{
    m_nLengthFactor = lengthFactor;
    return CWaveDevice::OpenWaveOut(lengthFactor, bitsPerSample, 8000);
}

bool CSearchWaveDevice::WriteDirect(const win::WAVEHDR* header)
{
    // Only the header's data pointer and length are passed on, so its other fields have no effect.
    if (!IsOutOpen() || !header || !header->lpData || header->dwBufferLength == 0)
        return false;
    return CWaveDevice::Write(reinterpret_cast<const win::BYTE*>(header->lpData), header->dwBufferLength);
}

bool CSearchWaveDevice::OnWaveOutDone(win::WAVEHDR*)
{
    return true;
}

win::MMRESULT CSearchWaveDevice::CloseWaveOut()
{
    return CWaveDevice::CloseWaveOut();
}

void CSearchWaveDevice::OnWaveOutMessage(win::HWAVEOUT hDevice, win::UINT uMsg, win::DWORD_PTR dwParam1,
                                         win::DWORD_PTR dwParam2)
{
    // The hook sees the finished header before the base class handles the message, and its result
    // is ignored.
    if (uMsg == win::WOM_DONE && dwParam1)
        OnWaveOutDone(reinterpret_cast<win::WAVEHDR*>(dwParam1));
    CWaveDevice::OnWaveOutMessage(hDevice, uMsg, dwParam1, dwParam2);
}
