#include "WaveAudio.h"

#include "WaveFile.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <mutex>

// One open output: what the device thread may touch. It outlives the
// CWaveAudio that opened it for as long as a report is on its way.
struct CWaveAudio::CSession : std::enable_shared_from_this<CWaveAudio::CSession> {
    QPointer<QWidget> owner;
    std::atomic<bool> bClosed{false};
    std::atomic<win::HWAVEOUT> hDevice{0};
    std::shared_ptr<std::atomic<int>> pInFlight;

    // A copy of one written buffer.
    struct tagBLOCK {
        win::WAVEHDR header;
        std::vector<win::BYTE> data;
    };

    void Report(int state)
    {
        if (bClosed.load())
            return;
        QWidget* target = owner.data();
        if (!target)
            return;
        std::weak_ptr<CSession> weak = weak_from_this();
        QMetaObject::invokeMethod(
            target,
            [weak, state, target = QPointer<QWidget>(target)] {
                std::shared_ptr<CSession> self = weak.lock();
                // A close that began after the report left is respected here,
                // on the owner's thread, where the close itself runs.
                if (!self || self->bClosed.load() || !target)
                    return;
                CSkinWindowBase* window = CSkinWindowBase::FromWidget(target.data());
                if (!window)
                    return;
                tagBUTTONACTION action{};
                action.nReserved1 = kNotifyId;
                action.nAction = state;
                window->OnNotify(kNotifyId, NM_SKINACTION, &action);
            },
            Qt::QueuedConnection);
    }

    static void CALLBACK_WaveOut(win::HWAVEOUT device, win::UINT message, win::DWORD_PTR instance,
                                 win::DWORD_PTR param1, win::DWORD_PTR)
    {
        auto* session = reinterpret_cast<CSession*>(instance);
        if (message == win::WOM_OPEN) {
            session->Report(kStateOpened);
        } else if (message == win::WOM_DONE) {
            auto* block = reinterpret_cast<tagBLOCK*>(reinterpret_cast<win::WAVEHDR*>(param1)->dwUser);
            const bool unprepared =
                win::waveOutUnprepareHeader(device, &block->header, sizeof(win::WAVEHDR)) == win::MMSYSERR_NOERROR;
            if (unprepared)
                session->Report(kStatePlayed);
            delete block;
            session->pInFlight->fetch_sub(1);
        }
    }
};

namespace {

win::WAVEFORMATEX DefaultFormat()
{
    win::WAVEFORMATEX f{};
    f.wFormatTag = win::WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nAvgBytesPerSec = 8000;
    f.nBlockAlign = 1;
    f.wBitsPerSample = 8;
    f.cbSize = 0;
    return f;
}

} // namespace

CWaveAudio::CWaveAudio() : m_format(DefaultFormat()), m_pInFlight(std::make_shared<std::atomic<int>>(0)) {}

CWaveAudio::~CWaveAudio()
{
    CloseOutput();
}

void CWaveAudio::SetOwner(QWidget* owner)
{
    m_pOwner = owner;
    if (m_pSession)
        m_pSession->owner = owner;
}

int CWaveAudio::LoadWaveFile(const char* path)
{
    // A second load replaces the first block.
    m_data.clear();
    m_data.shrink_to_fit();
    m_bLoaded = false;
    m_header = {};
    if (!path || !ReadWaveFile(path, m_format, m_data))
        return 0;
    m_bLoaded = true;
    m_header.lpData = reinterpret_cast<win::LPSTR>(m_data.data());
    m_header.dwBufferLength = static_cast<win::DWORD>(m_data.size());
    m_header.dwBytesRecorded = m_header.dwBufferLength;
    return 1;
}

int CWaveAudio::OpenOutput(int blocksPerBuffer, int)
{
    m_nBlocksPerBuffer = blocksPerBuffer;
    if (m_hWaveOut)
        return 1;
    auto session = std::make_shared<CSession>();
    session->owner = m_pOwner;
    session->pInFlight = m_pInFlight;
    win::HWAVEOUT device = 0;
    const win::MMRESULT r =
        win::waveOutOpen(&device, win::WAVE_MAPPER, &m_format, reinterpret_cast<win::DWORD_PTR>(&CSession::CALLBACK_WaveOut),
                         reinterpret_cast<win::DWORD_PTR>(session.get()), win::CALLBACK_FUNCTION);
    if (r != win::MMSYSERR_NOERROR) {
        // Nothing was started for a device that did not open.
        m_nLastError = r;
        return 0;
    }
    session->hDevice = device;
    m_hWaveOut = device;
    m_pSession = std::move(session);
    return 1;
}

int CWaveAudio::Write(const win::WAVEHDR* header)
{
    if (!m_hWaveOut || !m_pSession || !header)
        return 0;
    if (header->dwBufferLength && !header->lpData)
        return 0;
    auto* block = new CSession::tagBLOCK;
    block->data.assign(reinterpret_cast<const win::BYTE*>(header->lpData),
                       reinterpret_cast<const win::BYTE*>(header->lpData) + header->dwBufferLength);
    // The layer refuses a header without data; an empty file plays one byte
    // of nothing instead of failing.
    if (block->data.empty())
        block->data.push_back(m_format.wBitsPerSample == 8 ? 0x80 : 0);
    block->header = *header;
    block->header.lpData = reinterpret_cast<win::LPSTR>(block->data.data());
    block->header.dwBufferLength = static_cast<win::DWORD>(block->data.size());
    block->header.dwFlags = 0;
    block->header.dwUser = reinterpret_cast<win::DWORD_PTR>(block);
    m_pInFlight->fetch_add(1);
    win::MMRESULT r = win::waveOutPrepareHeader(m_hWaveOut, &block->header, sizeof(win::WAVEHDR));
    if (r == win::MMSYSERR_NOERROR) {
        r = win::waveOutWrite(m_hWaveOut, &block->header, sizeof(win::WAVEHDR));
        if (r != win::MMSYSERR_NOERROR)
            win::waveOutUnprepareHeader(m_hWaveOut, &block->header, sizeof(win::WAVEHDR));
    }
    if (r != win::MMSYSERR_NOERROR) {
        m_nLastError = r;
        delete block;
        m_pInFlight->fetch_sub(1);
        return 0;
    }
    return 1;
}

int CWaveAudio::Play()
{
    if (!m_bLoaded)
        return 0;
    return Write(&m_header);
}

void CWaveAudio::CloseOutput()
{
    if (m_pSession) {
        // Reports still on their way are dropped from here on.
        m_pSession->bClosed = true;
    }
    if (m_hWaveOut) {
        // The reset hands every pending buffer back (freed by the callback);
        // the close ends the layer's delivery thread, which never waits on
        // the owner's thread, so this is safe from the owner's handler.
        win::waveOutReset(m_hWaveOut);
        if (win::waveOutClose(m_hWaveOut) != win::MMSYSERR_NOERROR && m_pSession) {
            // A device that would not close still holds the session's
            // address for its callback: the session must outlive it.
            static std::mutex orphanMutex;
            static std::vector<std::shared_ptr<CSession>> orphans;
            std::lock_guard<std::mutex> lock(orphanMutex);
            orphans.push_back(m_pSession);
        }
        m_hWaveOut = 0;
    }
    m_pSession.reset();
    m_data.clear();
    m_data.shrink_to_fit();
    m_bLoaded = false;
    m_header = {};
}
