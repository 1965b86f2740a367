/*
 * Plays and records wave blocks through Qt Multimedia, with the sinks and sources created, used
 * and deleted on one worker thread that RunOn hands work to. For output, Write queues a block in a
 * CBlockSource, the sink pulls the bytes through readData, and the block's token goes to the done
 * callback. For input, AddBuffer queues empty buffers, OnReadyRead fills them in order, and the
 * filled callback gets the token with a byte count. Blocks are queued by pointer, not copied, so
 * the caller's memory must stay valid until its token comes back.
 */
#include "QtWaveBackend.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace win {

namespace {

// Runs f on the context's thread and waits for it.
template <class F>
void RunOn(QObject* context, F&& f)
{
    // A blocking queued call to the thread it is made from would deadlock, so work already on the
    // right thread runs directly.
    if (QThread::currentThread() == context->thread())
        f();
    else
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

QAudioFormat ToQt(const WAVEFORMATEX& format)
{
    QAudioFormat f;
    f.setSampleRate(static_cast<int>(format.nSamplesPerSec));
    f.setChannelCount(format.nChannels);
    f.setSampleFormat(format.wBitsPerSample == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);
    return f;
}

// The outputs and the inputs are listed and chosen alike; these name which.
using DeviceList = QList<QAudioDevice> (*)();
using DefaultDevice = QAudioDevice (*)();

UINT CountDevices(QObject* context, DeviceList list)
{
    UINT n = 0;
    // Capturing n by reference works because RunOn does not return before the lambda has run.
    RunOn(context, [&n, list] { n = static_cast<UINT>(list().size()); });
    return n;
}

// On the context's thread: the device numbered, or the default one for
// WAVE_MAPPER and for a number past the end, provided it takes the format.
MMRESULT ChooseDevice(DeviceList list, DefaultDevice fallback, UINT device, const WAVEFORMATEX& format,
                      QAudioDevice& dev, QAudioFormat& qtFormat)
{
    const QList<QAudioDevice> devices = list();
    // With two devices, 0 and 1 pick from the list, while 2 or WAVE_MAPPER takes the fallback.
    dev = (device == WAVE_MAPPER || device >= static_cast<UINT>(devices.size())) ? fallback()
                                                                                  : devices[static_cast<int>(device)];
    // The default device is null when the system has none of this kind.
    if (dev.isNull())
        return MMSYSERR_NODRIVER;
    qtFormat = ToQt(format);
    if (!dev.isFormatSupported(qtFormat))
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

// One caller-owned block, for playing or recording. position counts the bytes already moved and
// stays between 0 and length.
struct QueuedBlock {
    BYTE* data;
    DWORD length;
    DWORD position;
    std::uint64_t token;
};

// The blocks written to a sink, which pulls them from here; a block is done
// once all of its bytes have been taken.
class CBlockSource : public QIODevice {
public:
    // The sink can only pull from a device that is already open, so the constructor opens it.
    explicit CBlockSource(WaveBlockDone done) : m_done(std::move(done)) { open(QIODevice::ReadOnly); }

    void Push(const BYTE* data, DWORD length, std::uint64_t token)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The record is shared with recording, which needs a writable pointer; readData only
            // reads through it.
            m_blocks.push_back({const_cast<BYTE*>(data), length, 0, token});
        }
        // A sink that ran dry waits for this before it pulls again; from
        // another thread it arrives queued on the sink's own.
        Q_EMIT readyRead();
    }

    // Empties the queue and returns the tokens instead of calling back, so the caller can report
    // them with the lock released. A block that was partly taken is included.
    std::vector<std::uint64_t> TakeAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::uint64_t> tokens;
        for (const QueuedBlock& b : m_blocks)
            tokens.push_back(b.token);
        m_blocks.clear();
        return tokens;
    }

    bool isSequential() const override { return true; }
    // A live stream: running dry is a pause, never the end.
    bool atEnd() const override { return false; }

    qint64 bytesAvailable() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        qint64 n = 0;
        for (const QueuedBlock& b : m_blocks)
            n += b.length - b.position;
        // QIODevice may have read ahead into its own buffer; those bytes have left m_blocks, so
        // the base count is added.
        return n + QIODevice::bytesAvailable();
    }

protected:
    // Fills the request across block borders. With max 1000 and blocks of 600 and 800 bytes, it
    // takes the whole first block and 400 bytes of the second, whose position becomes 400. An
    // empty queue gives 0, which atEnd keeps from meaning the end.
    qint64 readData(char* out, qint64 max) override
    {
        std::vector<std::uint64_t> finished;
        qint64 n = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while (n < max && !m_blocks.empty()) {
                QueuedBlock& b = m_blocks.front();
                const qint64 take = std::min<qint64>(max - n, b.length - b.position);
                std::memcpy(out + n, b.data + b.position, static_cast<std::size_t>(take));
                b.position += static_cast<DWORD>(take);
                n += take;
                if (b.position == b.length) {
                    finished.push_back(b.token);
                    m_blocks.pop_front();
                }
            }
        }
        // The callbacks run after the lock is released: one that writes the next block would
        // otherwise block on the mutex this thread holds.
        for (std::uint64_t token : finished)
            m_done(token, 0);
        return n;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    WaveBlockDone m_done;
    mutable std::mutex m_mutex;
    std::deque<QueuedBlock> m_blocks;
};

// Owns the sink and its source; the context belongs to the backend.
class CQtOutStream : public CWaveOutStream {
public:
    CQtOutStream(QObject* context, QAudioSink* sink, CBlockSource* source, WaveBlockDone done)
        : m_pContext(context), m_pSink(sink), m_pSource(source), m_done(std::move(done))
    {
    }

    ~CQtOutStream() override
    {
        // The sink stops and goes first, since it pulls from the source. Tokens still queued are
        // not reported here; Reset is what returns them.
        RunOn(m_pContext, [this] {
            m_pSink->stop();
            delete m_pSink;
            delete m_pSource;
        });
    }

    MMRESULT Write(const BYTE* data, DWORD length, std::uint64_t token) override
    {
        // An empty block has nothing to pull, so it is done at once, on the caller's thread.
        if (length == 0) {
            m_done(token, 0);
            return MMSYSERR_NOERROR;
        }
        m_pSource->Push(data, length, token);
        return MMSYSERR_NOERROR;
    }

    // Hands back the queued blocks on the caller's thread. The sink is left started, so a later
    // Write needs no restart.
    void Reset() override
    {
        for (std::uint64_t token : m_pSource->TakeAll())
            m_done(token, 0);
    }

    MMRESULT SetVolume(DWORD volume) override
    {
        // Only the low 16 bits set the level, for all channels: 0xFFFF gives 1.0 and 0x8000 about
        // 0.5.
        const qreal level = static_cast<qreal>(volume & 0xFFFF) / 65535.0;
        RunOn(m_pContext, [this, level] { m_pSink->setVolume(level); });
        return MMSYSERR_NOERROR;
    }

private:
    QObject* m_pContext;
    QAudioSink* m_pSink;
    CBlockSource* m_pSource;
    WaveBlockDone m_done;
};

// Owns the source and keeps the queue of buffers to fill. m_pIo is touched on the context's thread
// only, while m_mutex guards m_buffers, which callers reach from their own threads.
class CQtInStream : public CWaveInStream {
public:
    CQtInStream(QObject* context, QAudioSource* source, WaveBlockDone filled)
        : m_pContext(context), m_pSource(source), m_filled(std::move(filled))
    {
    }

    ~CQtInStream() override
    {
        RunOn(m_pContext, [this] {
            m_pSource->stop();
            delete m_pSource;
        });
    }

    MMRESULT AddBuffer(BYTE* data, DWORD length, std::uint64_t token) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_buffers.push_back({data, length, 0, token});
        return MMSYSERR_NOERROR;
    }

    MMRESULT Start() override
    {
        MMRESULT result = MMSYSERR_NOERROR;
        RunOn(m_pContext, [this, &result] {
            // A device from an earlier Start means the source was only suspended, and its
            // readyRead connection still stands; connecting again would run the handler twice.
            if (m_pIo) {
                m_pSource->resume();
                return;
            }
            m_pIo = m_pSource->start();
            if (!m_pIo) {
                result = MMSYSERR_ERROR;
                return;
            }
            // With m_pIo as the context object, the handler runs on that device's thread and the
            // connection ends with the device.
            QObject::connect(m_pIo, &QIODevice::readyRead, m_pIo, [this] { OnReadyRead(); });
        });
        return result;
    }

    // Suspends the source before looking at the queue. RunOn waits its turn behind an OnReadyRead
    // in progress, so the front buffer is not being filled at that moment.
    MMRESULT Stop() override
    {
        RunOn(m_pContext, [this] {
            if (m_pIo)
                m_pSource->suspend();
        });
        // The buffer being filled comes back with what it holds.
        QueuedBlock partial{};
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Buffers are filled strictly in order, so only the front one can be partly full. With
            // 1500 of 4000 bytes recorded it returns with 1500; untouched buffers stay queued for
            // the next Start.
            if (!m_buffers.empty() && m_buffers.front().position > 0) {
                partial = m_buffers.front();
                m_buffers.pop_front();
                have = true;
            }
        }
        if (have)
            m_filled(partial.token, partial.position);
        return MMSYSERR_NOERROR;
    }

    void Reset() override
    {
        // Clearing m_pIo makes the next Start open the source afresh instead of resuming it.
        RunOn(m_pContext, [this] {
            m_pSource->stop();
            m_pIo = nullptr;
        });
        std::deque<QueuedBlock> buffers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            buffers.swap(m_buffers);
        }
        // Unlike Stop, this returns the untouched buffers too, with a count of 0.
        for (const QueuedBlock& b : buffers)
            m_filled(b.token, b.position);
    }

private:
    void OnReadyRead()
    {
        std::vector<std::pair<std::uint64_t, DWORD>> full;
        char scratch[4096];
        // Read until the device has nothing more: a sound server's device
        // may report no bytes available while it holds some, and data left
        // unread is never announced again.
        while (m_pIo) {
            // Holding the lock across the read keeps Reset from handing the buffer back while it
            // is written to. Taking it anew on each pass lets AddBuffer in between.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_buffers.empty()) {
                // No buffer queued: the sound is lost, as on any device.
                if (m_pIo->read(scratch, sizeof(scratch)) <= 0)
                    break;
                continue;
            }
            QueuedBlock& b = m_buffers.front();
            const qint64 n = m_pIo->read(reinterpret_cast<char*>(b.data) + b.position, b.length - b.position);
            if (n <= 0)
                break;
            b.position += static_cast<DWORD>(n);
            if (b.position == b.length) {
                full.emplace_back(b.token, b.length);
                m_buffers.pop_front();
            }
        }
        // Reported only after the loop, with the lock free, so a callback may queue its buffer
        // again.
        for (const auto& [token, bytes] : full)
            m_filled(token, bytes);
    }

    QObject* m_pContext;
    QAudioSource* m_pSource;
    QIODevice* m_pIo = nullptr;
    WaveBlockDone m_filled;
    std::mutex m_mutex;
    std::deque<QueuedBlock> m_buffers;
};

} // namespace

// Without an application object both pointers stay null, and Available then turns the other calls
// away.
CQtWaveBackend::CQtWaveBackend()
{
    if (!QCoreApplication::instance())
        return;
    m_pThread = new QThread;
    m_pThread->setObjectName("wave");
    m_pContext = new QObject;
    // moveToThread needs an object without a parent. From here on, calls invoked through the
    // context run in this thread's event loop.
    m_pContext->moveToThread(m_pThread);
    m_pThread->start();
}

// Streams must be destroyed before the backend, because their destructors wait for work on this
// thread. Once wait returns nothing runs there, so the context can be deleted from here.
CQtWaveBackend::~CQtWaveBackend()
{
    if (!m_pThread)
        return;
    m_pThread->quit();
    m_pThread->wait();
    delete m_pContext;
    delete m_pThread;
}

// The application object is looked up again on each call, since it may have gone after the thread
// was started.
bool CQtWaveBackend::Available() const
{
    return m_pContext && QCoreApplication::instance();
}

UINT CQtWaveBackend::OutDeviceCount()
{
    if (!Available())
        return 0;
    return CountDevices(m_pContext, &QMediaDevices::audioOutputs);
}

UINT CQtWaveBackend::InDeviceCount()
{
    if (!Available())
        return 0;
    return CountDevices(m_pContext, &QMediaDevices::audioInputs);
}

std::vector<tagWAVEINDEVICEINFO> CQtWaveBackend::InDevices()
{
    std::vector<tagWAVEINDEVICEINFO> devices;
    if (!Available())
        return devices;
    // An empty strModule marks the primary entry. With inputs A (the default) and B the result is
    // A, A, B, where both A entries share an id and only the first lacks a module.
    auto info = [](const QAudioDevice& dev, bool primary) {
        tagWAVEINDEVICEINFO d{};
        const QByteArray hash = QCryptographicHash::hash(dev.id(), QCryptographicHash::Md5);
        for (int i = 0; i < 16 && i < hash.size(); ++i)
            d.id[static_cast<std::size_t>(i)] = static_cast<BYTE>(hash[i]);
        d.strDescription = dev.description().toStdString();
        if (!primary)
            d.strModule = dev.id().toStdString();
        return d;
    };
    RunOn(m_pContext, [&devices, &info] {
        const QAudioDevice primary = QMediaDevices::defaultAudioInput();
        if (!primary.isNull())
            devices.push_back(info(primary, true));
        for (const QAudioDevice& dev : QMediaDevices::audioInputs())
            devices.push_back(info(dev, false));
    });
    return devices;
}

MMRESULT CQtWaveBackend::OpenOut(UINT device, const WAVEFORMATEX& format, WaveBlockDone done,
                                 std::unique_ptr<CWaveOutStream>& stream)
{
    if (!Available())
        return MMSYSERR_NODRIVER;
    MMRESULT result = MMSYSERR_NOERROR;
    QAudioSink* sink = nullptr;
    CBlockSource* source = nullptr;
    RunOn(m_pContext, [&] {
        QAudioDevice dev;
        QAudioFormat qtFormat;
        result = ChooseDevice(&QMediaDevices::audioOutputs, &QMediaDevices::defaultAudioOutput, device, format, dev,
                              qtFormat);
        if (result != MMSYSERR_NOERROR)
            return;
        sink = new QAudioSink(dev, qtFormat);
        // The callback is copied here because the stream needs its own for empty blocks and Reset.
        source = new CBlockSource(done);
        sink->start(source);
        // Starting with a source device returns nothing, so the error state is the only sign of
        // failure. Both objects are deleted here, on their own thread, and stream stays untouched.
        if (sink->error() != QAudio::NoError) {
            delete sink;
            delete source;
            sink = nullptr;
            source = nullptr;
            result = MMSYSERR_ALLOCATED;
        }
    });
    if (result != MMSYSERR_NOERROR)
        return result;
    stream = std::make_unique<CQtOutStream>(m_pContext, sink, source, std::move(done));
    return MMSYSERR_NOERROR;
}

MMRESULT CQtWaveBackend::OpenIn(UINT device, const WAVEFORMATEX& format, WaveBlockDone filled,
                                std::unique_ptr<CWaveInStream>& stream)
{
    if (!Available())
        return MMSYSERR_NODRIVER;
    MMRESULT result = MMSYSERR_NOERROR;
    QAudioSource* source = nullptr;
    RunOn(m_pContext, [&] {
        QAudioDevice dev;
        QAudioFormat qtFormat;
        result = ChooseDevice(&QMediaDevices::audioInputs, &QMediaDevices::defaultAudioInput, device, format, dev,
                              qtFormat);
        if (result != MMSYSERR_NOERROR)
            return;
        // The source is created but not started, so buffers can be queued before Start begins
        // recording.
        source = new QAudioSource(dev, qtFormat);
    });
    if (result != MMSYSERR_NOERROR)
        return result;
    stream = std::make_unique<CQtInStream>(m_pContext, source, std::move(filled));
    return MMSYSERR_NOERROR;
}

} // namespace win
