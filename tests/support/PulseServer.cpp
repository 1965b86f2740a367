#include "PulseServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>

namespace testsupport {

CPulseServer::CPulseServer(int extraSources) : m_pDir(std::make_unique<QTemporaryDir>())
{
    const char* old = std::getenv("PULSE_SERVER");
    m_bHadOldServer = old != nullptr;
    if (old)
        m_strOldServer = old;

    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_strError = "the pulseaudio program is not installed (scripts/setup-deps.sh installs it)";
        return;
    }
    if (!m_pDir->isValid()) {
        m_strError = "no temporary folder for the sound server";
        return;
    }
    const QString dir = m_pDir->path();
    QString config = QStringLiteral("load-module module-native-protocol-unix socket=%1/native auth-anonymous=1\n"
                                    "load-module module-null-sink sink_name=nullsink\n"
                                    "load-module module-null-source source_name=nullsource\n")
                         .arg(dir);
    for (int k = 1; k <= extraSources; ++k)
        config += QStringLiteral("load-module module-null-source source_name=source%1\n").arg(k);
    config += QStringLiteral("set-default-sink nullsink\nset-default-source nullsource\n");
    QFile file(dir + QStringLiteral("/server.pa"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_strError = "the sound server's configuration could not be written";
        return;
    }
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir);
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir);
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(dir);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {QStringLiteral("-n"), QStringLiteral("-F"), dir + QStringLiteral("/server.pa"),
                              QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("--system=no"), QStringLiteral("--log-target=stderr")});
    if (!m_process.waitForStarted(10000)) {
        m_strError = "the sound server did not start: " + m_process.errorString().toStdString();
        return;
    }
    // Ready once its socket exists (bounded wait).
    const QString socket = dir + QStringLiteral("/native");
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(socket)) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            m_strError = "the sound server did not open its socket: " + Log();
            return;
        }
        m_process.waitForReadyRead(50);
    }
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    m_bStarted = true;
}

CPulseServer::~CPulseServer()
{
    if (m_bHadOldServer)
        qputenv("PULSE_SERVER", m_strOldServer.c_str());
    else
        qunsetenv("PULSE_SERVER");
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

std::string CPulseServer::Socket() const
{
    return m_pDir->path().toStdString() + "/native";
}

std::string CPulseServer::Log() const
{
    auto& process = const_cast<QProcess&>(m_process);
    return process.readAll().toStdString();
}

} // namespace testsupport
