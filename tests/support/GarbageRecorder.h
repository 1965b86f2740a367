#pragma once

// A hostile recorder on 127.0.0.1: it takes every connection and answers
// with bytes that are no message of the protocol.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

class CGarbageRecorder {
public:
    CGarbageRecorder()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* link = m_server.nextPendingConnection())
                link->write(QByteArray(512, '\xA5'));
        });
    }
    bool Listening() const { return m_server.isListening(); }
    int Port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

} // namespace testsupport
