#pragma once

// What the network library's end-to-end tests share: the simulated recorder
// as a real process on 127.0.0.1, synthetic recordings for it, and a log of
// every callback the library makes.

#include "ClipGenerator.h"
#include "NetSDK.h"

#include <QProcess>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace felvorntest {

class CSimProcess;

// Runs the window thread's queued work until the condition holds (bounded by
// ms); the simulator's output, when there is one, is read on the way.
bool Until(const std::function<bool()>& condition, CSimProcess* sim = nullptr, int ms = 20000);

// The recorder with a configuration written below the test's data root.
class CSimProcess {
public:
    ~CSimProcess();

    // Writes the configuration (INI text) and starts recorder-sim, on the
    // port given (0: any free one); false with a reason.
    bool Start(const std::string& configText, std::string& error, int port = 0);
    int Port() const { return m_nPort; }
    qint64 Pid() const { return m_pProcess ? m_pProcess->processId() : 0; }
    // The limit of open descriptors (RLIMIT_NOFILE) the next Start gives the
    // simulator; 0 leaves the test's own.
    void SetOpenFileLimit(int nLimit) { m_nOpenFileLimit = nLimit; }
    // Waits for a printed line that starts with the prefix (lines are looked
    // at once each); false after the time-out.
    bool WaitForLine(const std::string& prefix, int timeoutMs, std::string* pLine = nullptr);
    // Every line printed so far.
    std::vector<std::string> Lines();
    // SIGTERM, then a bounded wait; the exit code, or -1 when it had to be killed.
    int Stop();
    // Ends the recorder at once (SIGKILL), as a crash or a pulled cable
    // would: its links drop without a word. True once it has gone; the
    // lines it printed stay readable.
    bool Kill();

    // Whether the simulator has printed exactly this line.
    bool HasLine(const std::string& line);

private:
    void Pump(int timeoutMs);

    std::unique_ptr<QProcess> m_pProcess;
    int m_nPort = 0;
    int m_nOpenFileLimit = 0;
    std::vector<std::string> m_vLines;
    std::size_t m_nLooked = 0;
};

// Writes a synthetic clip below the data root (drives/d/rec/<name>).
bool WriteRecording(const std::string& name, const tagCLIPPLAN& plan, std::string& error);

// Shows cameras 0 .. nCount-1 of a site on channels nFirstChannel onwards
// and starts them; false when the library refuses one.
bool StartLiveChannels(CNetSDK& sdk, int nSite, int nCount, int nFirstChannel = 0);

// Initialises the library for `owner` with `proc` as its picture callback,
// adds the simulator on `port` as a site (the admin account) and starts its
// cameras 0 .. nCameras-1 on as many channels; false when one is refused.
bool StartLiveSite(CNetSDK& sdk, void* owner, GeneralProcEx2 proc, int port, int nCameras);

enum class ECall { General, GeneralEx, GeneralEx2, Search, Search2, Tools, Sound, Event2, Event3, Setup };

struct tagCALL {
    ECall kind = ECall::General;
    int nSite = -1;
    int nCode = -1;
    int nChannel = -1;
    int nCamera = -1;
    int nWidth = 0;
    int nHeight = 0;
    std::vector<win::BYTE> picture;
    std::vector<win::BYTE> info;
    bool bTime = false;
    tagFRAME_TIME time{};
    std::vector<win::BYTE> frame;
    char chCodec = 0;
    int nFrameKind = -1;
    bool bText = false;
    std::string strText;
    std::vector<int> event; // index, year, month, day, hour, minute, second[, mask, state]
    std::thread::id thread;
};

// Records every callback. Owner of the library's callbacks is the log itself.
class CCallLog {
public:
    // Sets every callback of the library and Initialize's owner.
    void Install(CNetSDK& sdk);

    std::vector<tagCALL> Calls() const;
    std::vector<tagCALL> Calls(ECall kind, int nCode = -1) const;
    int Count(ECall kind, int nCode) const;
    // Waits until the predicate holds for the calls so far.
    bool WaitFor(const std::function<bool(const std::vector<tagCALL>&)>& predicate, int timeoutMs) const;
    bool WaitForCount(ECall kind, int nCode, int nCount, int timeoutMs) const;
    void Clear();

    // Runs inside each callback, after it was logged (on the library's thread).
    void SetHook(std::function<void(const tagCALL&)> hook);
    // Keep picture and frame bytes (off by default: live tests make many).
    std::atomic<bool> m_bKeepPictures{false};

    void Add(tagCALL call);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<tagCALL> m_calls;
    std::function<void(const tagCALL&)> m_fnHook;
};

// A quick live/search configuration for most tests: extra sections after it,
// and keys that come first in [Recorder] (the first of a key counts).
std::string BasicConfig(const std::string& extra = {}, const std::string& recorderKeys = {});
// BasicConfig with live pictures drawn by the simulator (time stamps on
// colour), 352 x 288.
std::string SyntheticPicturesConfig();

} // namespace felvorntest
