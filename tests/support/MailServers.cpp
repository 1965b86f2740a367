/*
 * Runs the mail and DNS test scripts as child processes and ties each one to a C++ object. A
 * constructor builds the argument list, StartServer launches the script and reads the port it
 * announces, and the destructor ends the process. A failure leaves the port at 0 and a reason in
 * the error text, so callers look at the port before they connect. Accepted mail comes back
 * through JSON files in a folder made for each SMTP server, not through a pipe.
 */
#include "MailServers.h"

#include "ChildProcess.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

#ifndef OSTREL_MAIL_SCRIPTS
#define OSTREL_MAIL_SCRIPTS ""
#endif

namespace testsupport {
namespace {

// The system's interpreter, where the distribution's packages live.
const char kPython[] = "/usr/bin/python3";

std::string Script(const char* name)
{
    return std::string(OSTREL_MAIL_SCRIPTS) + "/" + name;
}

// Starts the script and reads its "PORT n" line; 0 and a reason otherwise.
int StartServer(QProcess& process, const QStringList& args, std::string& error)
{
    // Standard output carries the port line and standard error the diagnostics; merged, a warning
    // could land where the port line is expected.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QString::fromUtf8(kPython), args);
    if (!process.waitForStarted(10000)) {
        error = "cannot start " + std::string(kPython) + ": " + process.errorString().toStdString();
        return 0;
    }
    const std::string line = ReadChildLine(process, 20000);
    // rfind from position 0 matches only at the very beginning, so this is a prefix test. "PORT
    // 2525" passes, and substr(5) below yields 2525.
    if (line.rfind("PORT ", 0) != 0) {
        // Killed and waited for first, so that the reason can include what the script wrote before
        // it ended.
        process.kill();
        process.waitForFinished(5000);
        error = "the server did not start: '" + line + "' " + process.readAllStandardError().toStdString();
        return 0;
    }
    return std::stoi(line.substr(5));
}

void Stop(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(10000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

// A self-signed certificate made by the openssl command, no shell between.
bool MakeCertificate(const std::string& folder, std::string& cert, std::string& key, std::string& error)
{
    cert = folder + "/cert.pem";
    key = folder + "/key.pem";
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                   "-keyout", QString::fromStdString(key), "-out", QString::fromStdString(cert)});
    // Also false when the openssl command could not start at all, so both cases end here.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        error = "openssl could not make a certificate: " + openssl.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

} // namespace

CSmtpServer::CSmtpServer(const SmtpOptions& options) : m_process(std::make_unique<QProcess>())
{
    // Counts over the whole test process, so servers under one root get folders smtp-0, smtp-1 and
    // so on, and do not share mail.
    static std::atomic<int> serial{0};
    m_strFolder = Root() + "/smtp-" + std::to_string(serial++);
    QDir().mkpath(QString::fromStdString(m_strFolder));
    QStringList args{QString::fromStdString(Script("smtp_server.py")), "--out", QString::fromStdString(m_strFolder + "/mail")};
    if (!options.user.empty())
        args << "--user" << QString::fromStdString(options.user) << "--password" << QString::fromStdString(options.password);
    if (options.tls) {
        std::string cert, key;
        // Leaves the port at 0 with m_strError filled. The process was never started, so Stop
        // finds it NotRunning and does nothing.
        if (!MakeCertificate(m_strFolder, cert, key, m_strError))
            return;
        args << "--tls" << QString::fromStdString(cert) << QString::fromStdString(key);
    }
    if (options.rejectRcpt)
        args << "--reject-rcpt";
    if (options.rejectData)
        args << "--reject-data";
    if (options.silent)
        args << "--silent";
    m_nPort = StartServer(*m_process, args, m_strError);
}

CSmtpServer::~CSmtpServer()
{
    Stop(m_process.get());
}

std::string CSmtpServer::Output()
{
    // Reading drains the process's buffer, so each new piece is added to what earlier calls
    // gathered.
    m_strOutput += m_process->readAllStandardError().toStdString();
    return m_strOutput;
}

std::vector<SmtpMessage> CSmtpServer::Messages() const
{
    std::vector<SmtpMessage> out;
    QDir folder(QString::fromStdString(m_strFolder + "/mail"));
    for (const QString& name : folder.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Text that is not a JSON object gives an empty object, and missing keys give empty
        // values, so such a file still adds a message.
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        SmtpMessage m;
        m.from = o.value("from").toString().toStdString();
        for (const QJsonValue& v : o.value("to").toArray())
            m.to.push_back(v.toString().toStdString());
        m.user = o.value("user").toString().toStdString();
        m.tls = o.value("tls").toBool();
        m.data = o.value("data").toString().toStdString();
        out.push_back(std::move(m));
    }
    return out;
}

CDnsServer::CDnsServer(const std::vector<std::string>& zone) : m_process(std::make_unique<QProcess>())
{
    QStringList args{QString::fromStdString(Script("dns_server.py"))};
    for (const std::string& entry : zone)
        args << "--mx" << QString::fromStdString(entry);
    m_nPort = StartServer(*m_process, args, m_strError);
}

CDnsServer::~CDnsServer()
{
    Stop(m_process.get());
}

} // namespace testsupport
