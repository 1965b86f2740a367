/*
 * Gives tests a recorder-sim process to talk to and a log of what CNetSDK calls back. CSimProcess
 * writes the configuration, launches the program, learns its port from a "PORT " line and collects
 * its standard output as lines. The helpers in the middle build configurations and recordings and
 * start live channels. CCallLog registers one callback per kind; each turns its arguments into a
 * tagCALL with copied data and passes it to Add(), which stores it under a mutex, wakes the
 * waiting tests and runs the hook.
 */
#include "SimHarness.h"

#include "Paths.h"
#include "TempRoot.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <filesystem>
#include <sys/resource.h>

namespace felvorntest {

using win::BYTE;

CSimProcess::~CSimProcess()
{
    Stop();
}

bool CSimProcess::Start(const std::string& configText, std::string& error, int port)
{
    testsupport::WriteFile("drives/c/recorder-sim.ini", configText);
    // The folder that BasicConfig() names as D:\rec; it has to exist even when the test has
    // written no recording.
    std::filesystem::create_directories(testsupport::Root() + "/drives/d/rec");
    m_pProcess = std::make_unique<QProcess>();
    // Keeps standard error out of the lines that Pump() reads, and apart for the message when no
    // port is printed.
    m_pProcess->setProcessChannelMode(QProcess::SeparateChannels);
    m_pProcess->setProgram(QString::fromStdString(std::string(OSTREL_BIN_DIR) + "/recorder-sim"));
    QStringList arguments{"--idle-limit", "60"};
    // Without a port argument the choice is the program's; in both cases m_nPort comes from the
    // line it prints.
    if (port > 0)
        arguments << "--port" << QString::number(port);
    m_pProcess->setArguments(arguments);
    // The limit is captured by value and set in the child before the program is executed, so the
    // test's own process keeps its limit. Soft and hard limit are equal, which leaves the program
    // no room to raise it again.
    if (const int limit = m_nOpenFileLimit; limit > 0)
        m_pProcess->setChildProcessModifier([limit] {
            const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    m_pProcess->start();
    if (!m_pProcess->waitForStarted(10000)) {
        error = "recorder-sim did not start";
        return false;
    }
    std::string line;
    if (!WaitForLine("PORT ", 10000, &line)) {
        // Gives a failing program time to end, so that its error output is complete when it is
        // read.
        m_pProcess->waitForFinished(2000);
        error = "recorder-sim printed no port: " + m_pProcess->readAllStandardError().toStdString();
        return false;
    }
    // Skips the five characters of "PORT ": "PORT 40123" gives 40123.
    m_nPort = std::stoi(line.substr(5));
    return m_nPort > 0;
}

void CSimProcess::Pump(int timeoutMs)
{
    if (!m_pProcess)
        return;
    // Waits only when no complete line is buffered; with a timeout of 0 it just takes what is
    // there.
    if (!m_pProcess->canReadLine())
        m_pProcess->waitForReadyRead(timeoutMs);
    // A line without its newline yet stays in the QProcess until the rest arrives, so no half
    // lines get into m_vLines.
    while (m_pProcess->canReadLine()) {
        QByteArray bytes = m_pProcess->readLine();
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        m_vLines.push_back(bytes.toStdString());
    }
}

// Goes through the lines with the cursor m_nLooked, which stays where it is between calls, so each
// line is looked at once. After the lines A, B, C, a wait for B succeeds and a following wait for
// A does not find it any more; Lines() and HasLine() still do.
bool CSimProcess::WaitForLine(const std::string& prefix, int timeoutMs, std::string* pLine)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (; m_nLooked < m_vLines.size(); ++m_nLooked) {
            // Searching backwards from position 0 can only match at the start, so this tests for
            // the prefix.
            if (m_vLines[m_nLooked].rfind(prefix, 0) == 0) {
                if (pLine)
                    *pLine = m_vLines[m_nLooked];
                ++m_nLooked;
                return true;
            }
        }
        // Comes after the scan, so a line collected earlier is found even with a timeout of 0 or
        // after the program has ended.
        if (deadline.hasExpired() || !m_pProcess || m_pProcess->state() == QProcess::NotRunning)
            return false;
        // At most 100 ms at a time, so an ended program is noticed long before a long deadline.
        Pump(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

// Does not move the cursor of WaitForLine().
std::vector<std::string> CSimProcess::Lines()
{
    Pump(0);
    return m_vLines;
}

// Returns the exit code, also when the program had ended before the call. The result is -1 when
// there is no process or when it had to be killed after 5 seconds.
int CSimProcess::Stop()
{
    if (!m_pProcess)
        return -1;
    int code = -1;
    if (m_pProcess->state() != QProcess::NotRunning) {
        m_pProcess->terminate();
        if (!m_pProcess->waitForFinished(5000)) {
            m_pProcess->kill();
            m_pProcess->waitForFinished(2000);
        } else {
            code = m_pProcess->exitCode();
        }
    } else {
        code = m_pProcess->exitCode();
    }
    // Moves the last output into m_vLines before the QProcess is dropped, so the lines can still
    // be read after the stop.
    Pump(0);
    m_pProcess.reset();
    return code;
}

// Ends the program without giving it a chance to clean up. Unlike Stop() it keeps the QProcess,
// and it returns true as well for a program that had already ended.
bool CSimProcess::Kill()
{
    if (!m_pProcess)
        return false;
    if (m_pProcess->state() != QProcess::NotRunning) {
        m_pProcess->kill();
        m_pProcess->waitForFinished(10000);
    }
    Pump(0);
    return m_pProcess->state() == QProcess::NotRunning;
}

bool WriteRecording(const std::string& name, const tagCLIPPLAN& plan, std::string& error)
{
    const std::string folder = testsupport::Root() + "/drives/d/rec";
    // Made here as well, because a recording may be written before Start() is called.
    std::filesystem::create_directories(folder);
    CClipGenerator generator;
    return generator.Generate(plan, folder + "/" + name, error);
}

// Cameras count from 0 and channels from nFirstChannel: with nFirstChannel 4 and nCount 3,
// channels 4, 5 and 6 get cameras 0, 1 and 2. The first failure ends the loop, and channels
// started before it are not stopped.
bool StartLiveChannels(CNetSDK& sdk, int nSite, int nCount, int nFirstChannel)
{
    for (int camera = 0; camera < nCount; ++camera) {
        const int channel = nFirstChannel + camera;
        if (!sdk.SetChannelInfo(channel, nSite, camera) || !sdk.StartChannel(channel, nullptr, nullptr, 1))
            return false;
    }
    return true;
}

bool StartLiveSite(CNetSDK& sdk, void* owner, GeneralProcEx2 proc, int port, int nCameras)
{
    // Owner and callback are set before the first channel starts, so that no early picture is
    // missed.
    sdk.Initialize(owner);
    sdk.SetGeneralProcEx2(proc);
    // The login has to match the User0 entry of BasicConfig(), or of whatever configuration the
    // simulator was started with.
    const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, port, 0, 0, 0);
    return StartLiveChannels(sdk, site, nCameras);
}

// Pictures, LiveWidth and LiveHeight then occur twice in the section, these first and the defaults
// after them; the result depends on the first of equal keys being the one that counts.
std::string SyntheticPicturesConfig()
{
    return BasicConfig({}, "Pictures=synthetic\nLiveWidth=352\nLiveHeight=288\n");
}

// recorderKeys go to the top of [Recorder], ahead of the defaults. extra follows the last user, so
// keys without a section header of their own land in [Users]. Nothing is inserted between the
// pieces, so recorderKeys has to end with a newline.
std::string BasicConfig(const std::string& extra, const std::string& recorderKeys)
{
    return "[Recorder]\n" + recorderKeys +
           "BoardType=2\n"
           "NetworkVersion=1005\n"
           "CameraCount=16\n"
           "UnusedCameras=5,7\n"
           "Recordings=D:\\rec\n"
           "Pictures=raw\n"
           "LiveWidth=176\n"
           "LiveHeight=144\n"
           "LiveFps=10\n"
           "[Users]\n"
           "Count=3\n"
           "User0=admin,s3cret,1111111,0\n"
           "User1=viewer,look,0000100,2\n"
           "User2=operator,op,1111111,1\n" +
           extra;
}

// ---- The call log -----------------------------------------------------------------

namespace {

// The owner is the pointer that Install() hands to Initialize(). The cast checks nothing, so these
// callbacks may only be registered together with a CCallLog as owner.
CCallLog* Log(void* owner)
{
    return static_cast<CCallLog*>(owner);
}

// A channel or camera of -1 marks a callback that does not report one.
tagCALL MakeCall(ECall kind, int site, int code, int channel = -1, int camera = -1)
{
    tagCALL call;
    call.kind = kind;
    call.nSite = site;
    call.nCode = code;
    call.nChannel = channel;
    call.nCamera = camera;
    return call;
}

void KeepText(tagCALL& call, const tagTEXT_HEADER* head, const char* text)
{
    // The length comes from the header and not from a terminating zero, so text without a header
    // is not kept. bText tells an empty text from none.
    if (head && text) {
        call.bText = true;
        call.strText.assign(text, head->dwTextLength);
    }
}

void KeepPicture(tagCALL& call, const BYTE* picture, int length)
{
    // Copied, so the log does not depend on the caller's buffer after the callback returns. The
    // tools, sound and setup callbacks store their data in the same field.
    if (picture && length > 0)
        call.picture.assign(picture, picture + length);
}

void KeepTime(tagCALL& call, const tagFRAME_TIME* time, int timeLength)
{
    // A time of another length is left out, and bTime stays false.
    if (time && timeLength == 14) {
        call.bTime = true;
        call.time = *time;
    }
}

void KeepFrame(tagCALL& call, const BYTE* frame, int frameLength, bool bBytes, char codec, int frameKind)
{
    // Codec and frame kind are recorded even when the bytes are not.
    if (bBytes && frame && frameLength > 0)
        call.frame.assign(frame, frame + frameLength);
    call.chCodec = codec;
    call.nFrameKind = frameKind;
}

// What the three live callbacks share.
tagCALL LiveCall(ECall kind, void* owner, int site, int code, int channel, int camera, int width, int height,
                 const BYTE* picture, int length, const tagTEXT_HEADER* head, const char* text)
{
    // With m_bKeepPictures off only the picture's bytes are dropped; its width and height and the
    // text are still logged.
    tagCALL call = MakeCall(kind, site, code, channel, camera);
    call.nWidth = width;
    call.nHeight = height;
    if (Log(owner)->m_bKeepPictures)
        KeepPicture(call, picture, length);
    KeepText(call, head, text);
    return call;
}

void OnGeneral(void* owner, int site, int code, int channel, int camera, int width, int height, const BYTE* picture,
               int length, const tagTEXT_HEADER* head, const char* text)
{
    Log(owner)->Add(
        LiveCall(ECall::General, owner, site, code, channel, camera, width, height, picture, length, head, text));
}

void OnGeneralEx(void* owner, int site, int code, int channel, int camera, int width, int height,
                 const BYTE* picture, int length, const tagFRAME_TIME* time, int timeLength,
                 const tagTEXT_HEADER* head, const char* text)
{
    tagCALL call =
        LiveCall(ECall::GeneralEx, owner, site, code, channel, camera, width, height, picture, length, head, text);
    KeepTime(call, time, timeLength);
    Log(owner)->Add(std::move(call));
}

void OnGeneralEx2(void* owner, int site, int code, int channel, int camera, int width, int height,
                  const BYTE* picture, int length, const tagFRAME_TIME* time, int timeLength,
                  const tagTEXT_HEADER* head, const char* text, const BYTE* frame, int frameLength, char codec,
                  int frameKind)
{
    tagCALL call =
        LiveCall(ECall::GeneralEx2, owner, site, code, channel, camera, width, height, picture, length, head, text);
    KeepTime(call, time, timeLength);
    KeepFrame(call, frame, frameLength, Log(owner)->m_bKeepPictures, codec, frameKind);
    Log(owner)->Add(std::move(call));
}

tagCALL SearchCall(ECall kind, int site, int code, int camera, const BYTE* info, int infoLength, int width,
                   int height, const BYTE* picture, int length, const tagTEXT_HEADER* head, const char* text)
{
    tagCALL call = MakeCall(kind, site, code, -1, camera);
    call.nWidth = width;
    call.nHeight = height;
    if (info && infoLength > 0)
        call.info.assign(info, info + infoLength);
    // The length alone does not make the info a time, the code has to be one of these too: 14
    // bytes with code 0 fill call.time, while 14 bytes with code 1 are only kept in call.info.
    if (info && infoLength == 14 && (code == 0 || code == 2 || code == 30 || code == 32 || code == 34)) {
        call.bTime = true;
        // Copied bytewise, as a plain byte pointer promises no alignment for the struct.
        std::memcpy(&call.time, info, sizeof(call.time));
    }
    KeepPicture(call, picture, length);
    KeepText(call, head, text);
    return call;
}

void OnSearch(void* owner, int site, int code, int camera, const BYTE* info, int infoLength, int width, int height,
              const BYTE* picture, int length, const tagTEXT_HEADER* head, const char* text)
{
    Log(owner)->Add(
        SearchCall(ECall::Search, site, code, camera, info, infoLength, width, height, picture, length, head, text));
}

void OnSearch2(void* owner, int site, int code, int camera, const BYTE* info, int infoLength, int width, int height,
               const BYTE* picture, int length, const tagTEXT_HEADER* head, const char* text, const BYTE* frame,
               int frameLength, char codec, int frameKind)
{
    tagCALL call =
        SearchCall(ECall::Search2, site, code, camera, info, infoLength, width, height, picture, length, head, text);
    // Search frames are kept whatever m_bKeepPictures says; the switch covers the live callbacks.
    KeepFrame(call, frame, frameLength, true, codec, frameKind);
    Log(owner)->Add(std::move(call));
}

void OnTools(void* owner, int site, int code, int channel, int camera, const BYTE* data, int length)
{
    tagCALL call = MakeCall(ECall::Tools, site, code, channel, camera);
    KeepPicture(call, data, length);
    Log(owner)->Add(std::move(call));
}

void OnSound(void* owner, int site, int code, int channel, const BYTE* data, int length)
{
    tagCALL call = MakeCall(ECall::Sound, site, code, channel);
    KeepPicture(call, data, length);
    Log(owner)->Add(std::move(call));
}

void OnEvent2(void* owner, int site, int code, int index, int year, int month, int day, int hour, int minute,
              int second)
{
    tagCALL call = MakeCall(ECall::Event2, site, code);
    call.event = {index, year, month, day, hour, minute, second};
    Log(owner)->Add(std::move(call));
}

void OnEvent3(void* owner, int site, int code, int index, int year, int month, int day, int hour, int minute,
              int second, win::DWORD mask, int state)
{
    tagCALL call = MakeCall(ECall::Event3, site, code);
    // Same order as in OnEvent2, with the mask and the state added behind the second.
    call.event = {index, year, month, day, hour, minute, second, static_cast<int>(mask), state};
    Log(owner)->Add(std::move(call));
}

void OnSetup(void* owner, int site, int code, const BYTE* data, int length)
{
    tagCALL call = MakeCall(ECall::Setup, site, code);
    KeepPicture(call, data, length);
    Log(owner)->Add(std::move(call));
}

} // namespace

// The owner is a plain pointer to this log, so the log has to outlive the last callback of the
// SDK.
void CCallLog::Install(CNetSDK& sdk)
{
    sdk.Initialize(this);
    sdk.SetGeneralProc(OnGeneral);
    sdk.SetGeneralProcEx(OnGeneralEx);
    sdk.SetGeneralProcEx2(OnGeneralEx2);
    sdk.SetSearchProc(OnSearch);
    sdk.SetSearchProc2(OnSearch2);
    sdk.SetToolsProc(OnTools);
    sdk.SetSoundProc(OnSound);
    sdk.SetEventProc2(OnEvent2);
    sdk.SetEventProc3(OnEvent3);
    sdk.SetSetupProc(OnSetup);
}

void CCallLog::Add(tagCALL call)
{
    // Add() runs on the thread that made the callback, so this records which thread the SDK called
    // from.
    call.thread = std::this_thread::get_id();
    std::function<void(const tagCALL&)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        // The hook is copied under the lock and run after it is released, so it may itself use
        // Calls(), Clear() or SetHook() without blocking on the mutex. The call is already in the
        // log by then. The hook holds up the callback until it returns, and a replaced hook may
        // still finish a call that had copied it.
        hook = m_fnHook;
    }
    m_cv.notify_all();
    if (hook)
        hook(call);
}

void CCallLog::SetHook(std::function<void(const tagCALL&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_fnHook = std::move(hook);
}

std::vector<tagCALL> CCallLog::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// A negative nCode matches any code of the given kind.
std::vector<tagCALL> CCallLog::Calls(ECall kind, int nCode) const
{
    std::vector<tagCALL> out;
    std::lock_guard lock(m_mutex);
    for (const auto& call : m_calls)
        if (call.kind == kind && (nCode < 0 || call.nCode == nCode))
            out.push_back(call);
    return out;
}

int CCallLog::Count(ECall kind, int nCode) const
{
    return static_cast<int>(Calls(kind, nCode).size());
}

// The predicate is tested before the first wait, so calls logged earlier count, and once more at
// the timeout. It runs with the mutex held and should use only the vector it is given, since
// Calls() and Count() lock the same mutex.
bool CCallLog::WaitFor(const std::function<bool(const std::vector<tagCALL>&)>& predicate, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return predicate(m_calls); });
}

// Counts everything since the last Clear(), not since the wait began: with three matching calls in
// the log, a wait for three returns at once.
bool CCallLog::WaitForCount(ECall kind, int nCode, int nCount, int timeoutMs) const
{
    return WaitFor(
        [&](const std::vector<tagCALL>& calls) {
            int n = 0;
            for (const auto& call : calls)
                if (call.kind == kind && (nCode < 0 || call.nCode == nCode))
                    ++n;
            return n >= nCount;
        },
        timeoutMs);
}

// Removes the calls only; the hook stays set.
void CCallLog::Clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Compares whole lines, not prefixes, and looks at all lines so far, including those WaitForLine()
// has passed.
bool CSimProcess::HasLine(const std::string& line)
{
    for (const std::string& l : Lines())
        if (l == line)
            return true;
    return false;
}

// The condition is tested before the time, so it gets one try even with ms at 0. Between tries the
// Qt events of this thread are handled, which a condition fed by signals or timers needs.
bool Until(const std::function<bool()>& condition, CSimProcess* sim, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // No line is expected to begin with this control character, so the call just collects
        // output for up to 5 ms. It still moves the cursor past the lines it reads: afterwards
        // look for them with HasLine() and not with WaitForLine().
        if (sim)
            sim->WaitForLine("\x01", 5);
    }
    return true;
}

} // namespace felvorntest
