/*
 * Runs one pulseaudio process in a temporary folder and lets successive CPulseServer objects share
 * it through a function-local static. The first constructor writes the configuration, launches the
 * process and waits for its socket; a later one reuses the result, including a failed start, which
 * is reported again and not retried. Each started object puts the socket's address in PULSE_SERVER
 * and its destructor puts the old value back, so objects with overlapping lives have to end in
 * reverse order. Recording runs parec against the same socket and turns its raw bytes into
 * samples.
 */
#include "PulseServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <signal.h>
#include <sys/prctl.h>

namespace testsupport {

namespace {

// The process's one server; made by the first CPulseServer.
struct tagSHAREDSERVER {
    // Declared before process and so destroyed after it: the folder with the socket and the
    // configuration goes only once the QProcess is gone.
    QTemporaryDir dir;
    QProcess process;
    // Tells how the start went, not whether the server still runs; the constructor checks the
    // process state separately.
    bool bStarted = false;
    std::string strError;
    // Gathers what Log() has read so far, because readAll() takes the output out of the QProcess.
    std::string strLog;
};

// Holds null before the first CPulseServer and again after StopShared(). The pointer is returned
// by reference so that callers can fill or reset it.
std::unique_ptr<tagSHAREDSERVER>& Shared()
{
    static std::unique_ptr<tagSHAREDSERVER> server;
    return server;
}

// Asks the server to end and waits up to 5 seconds, then kills it. The reset comes last because it
// also deletes the folder the server works in.
void StopShared()
{
    std::unique_ptr<tagSHAREDSERVER>& server = Shared();
    if (!server)
        return;
    if (server->process.state() != QProcess::NotRunning) {
        server->process.terminate();
        if (!server->process.waitForFinished(5000)) {
            server->process.kill();
            server->process.waitForFinished(5000);
        }
    }
    server.reset();
}

// Returns an empty string once the server is ready, otherwise the reason; the constructor derives
// bStarted from just that.
std::string Start(tagSHAREDSERVER& server)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty())
        return "the pulseaudio program is not installed (scripts/setup-deps.sh installs it)";
    if (!server.dir.isValid())
        return "no temporary folder for the sound server";
    const QString dir = server.dir.path();
    QString config = QStringLiteral("load-module module-native-protocol-unix socket=%1/native auth-anonymous=1\n"
                                    "load-module module-null-sink sink_name=nullsink\n"
                                    "load-module module-null-source source_name=nullsource\n")
                         .arg(dir);
    // With kExtraSources at 2 this adds source1 and source2, next to nullsource.
    for (int k = 1; k <= CPulseServer::kExtraSources; ++k)
        config += QStringLiteral("load-module module-null-source source_name=source%1\n").arg(k);
    config += QStringLiteral("set-default-sink nullsink\nset-default-source nullsource\n");
    QFile file(dir + QStringLiteral("/server.pa"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return "the sound server's configuration could not be written";
    // Closing flushes the file, so the server launched below reads the whole configuration.
    file.close();

    // Home, configuration, runtime and state folders all point into the temporary folder, which
    // keeps the user's own sound settings out of the test and the test's state out of the user's
    // folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir);
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir);
    env.remove(QStringLiteral("PULSE_SERVER"));
    QProcess& process = server.process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    // The server logs to standard error; merged channels let a single readAll() fetch all its
    // output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server goes with this process, however it ends.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The -n option skips the default script, so only the modules written above are loaded.
    // Without daemonizing, the server stays the very process that QProcess watches and stops, and
    // the idle time of -1 keeps it up between tests when no client is connected.
    process.start(program, {QStringLiteral("-n"), QStringLiteral("-F"), dir + QStringLiteral("/server.pa"),
                            QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                            QStringLiteral("--system=no"), QStringLiteral("--log-target=stderr")});
    if (!process.waitForStarted(10000))
        return "the sound server did not start: " + process.errorString().toStdString();
    // Ready once its socket exists (bounded wait).
    const QString socket = dir + QStringLiteral("/native");
    QDeadlineTimer deadline(20000);
    // Also ends as soon as the process does, so a server that rejects its configuration is
    // reported with its output at once and not after 20 seconds.
    while (!QFileInfo::exists(socket)) {
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            return "the sound server did not open its socket: " + process.readAll().toStdString();
        // Serves as the pause between two looks and lets QProcess notice output or an exit without
        // an event loop.
        process.waitForReadyRead(50);
    }
    return {};
}

} // namespace

CPulseServer::CPulseServer(int extraSources)
{
    // Checked before anything is started: asking for 3 extra sources fails here and leaves the
    // shared server untouched.
    if (extraSources > kExtraSources) {
        m_strError = "the test sound server offers " + std::to_string(kExtraSources) + " extra sources";
        return;
    }
    std::unique_ptr<tagSHAREDSERVER>& server = Shared();
    if (!server) {
        server = std::make_unique<tagSHAREDSERVER>();
        server->strError = Start(*server);
        server->bStarted = server->strError.empty();
        // Stopped while the application object still lives.
        qAddPostRoutine(StopShared);
    }
    if (!server->bStarted) {
        m_strError = server->strError;
        return;
    }
    // A server that came up and ended later is not started again; the object only reports it, with
    // the log.
    if (server->process.state() != QProcess::Running) {
        m_strError = "the sound server has ended: " + Log();
        return;
    }
    // An unset variable and an empty one are told apart, since the destructor has to unset the
    // first and restore the second. The text is copied because the pointer from getenv may not
    // survive the qputenv below.
    const char* old = std::getenv("PULSE_SERVER");
    m_bHadOldServer = old != nullptr;
    if (old)
        m_strOldServer = old;
    qputenv("PULSE_SERVER", ("unix:" + Socket()).c_str());
    // Set last: an object that gave up earlier has not changed the environment, and its destructor
    // then leaves it alone.
    m_bStarted = true;
}

CPulseServer::~CPulseServer()
{
    if (!m_bStarted)
        return;
    if (m_bHadOldServer)
        qputenv("PULSE_SERVER", m_strOldServer.c_str());
    else
        qunsetenv("PULSE_SERVER");
}

std::string CPulseServer::Socket() const
{
    const std::unique_ptr<tagSHAREDSERVER>& server = Shared();
    return server ? server->dir.path().toStdString() + "/native" : std::string();
}

std::string CPulseServer::Log() const
{
    const std::unique_ptr<tagSHAREDSERVER>& server = Shared();
    if (!server)
        return {};
    server->strLog += server->process.readAll().toStdString();
    return server->strLog;
}

// Reads parec's output until enough bytes are there, the deadline passes or parec ends. Bytes that
// arrive while it shuts down are kept too, so the result can be longer than asked for.
std::vector<std::int16_t> CPulseServer::RecordSink(int ms, std::string& error) const
{
    error.clear();
    if (!m_bStarted) {
        error = "no sound server: " + m_strError;
        return {};
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (program.isEmpty()) {
        error = "the parec program is not installed (scripts/setup-deps.sh installs it)";
        return {};
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString("unix:" + Socket()));
    QProcess recorder;
    recorder.setProcessEnvironment(env);
    recorder.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    recorder.start(program, {QStringLiteral("--device=nullsink.monitor"), QStringLiteral("--raw"),
                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
                             QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=100")});
    if (!recorder.waitForStarted(10000)) {
        error = "parec did not start: " + recorder.errorString().toStdString();
        return {};
    }
    // The null sink hands its monitor whole blocks of up to two seconds, late:
    // wait for as many samples as asked for, not for the wall clock.
    const qsizetype wanted = static_cast<qsizetype>(ms) * 16;
    QByteArray bytes;
    QDeadlineTimer deadline(ms + 15000);
    // 8000 samples a second at two bytes each make 16 bytes a millisecond, so 500 ms waits for
    // 8000 bytes.
    while (bytes.size() < wanted && !deadline.hasExpired() && recorder.state() == QProcess::Running) {
        // Waits in steps of at most 100 ms so that the loop's conditions are looked at again even
        // when no data comes.
        recorder.waitForReadyRead(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
        bytes += recorder.readAllStandardOutput();
    }
    recorder.terminate();
    if (!recorder.waitForFinished(5000)) {
        recorder.kill();
        recorder.waitForFinished(5000);
    }
    bytes += recorder.readAllStandardOutput();
    if (bytes.isEmpty()) {
        error = "nothing came from the sink's monitor: " + recorder.readAllStandardError().toStdString();
        return {};
    }
    // The division drops an odd last byte: 5 bytes give 2 samples.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i)]);
        const auto hi = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i + 1)]);
        // Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1 through the cast to 16
        // bits.
        samples[i] = static_cast<std::int16_t>(lo | (hi << 8));
    }
    return samples;
}

} // namespace testsupport
