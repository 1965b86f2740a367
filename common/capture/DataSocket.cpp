/*
 * Turns Qt socket notifications into calls of a plain callback, for datagrams and for accepted
 * stream connections. Each notification reads one chunk into a zero-ended buffer, hands it on and
 * queues another turn if more is waiting. The server side must be created before it listens; it
 * then wraps each pending connection in a receiver that shares its owner, callback and id. The
 * callback may close or delete the receiver that calls it, so the order of steps around it
 * matters.
 */
#include "capture/DataSocket.h"

#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstdio>
#include <vector>

CDataSocket::CDataSocket(void* owner, ReceiveCallback callback, int id)
    : m_pOwner(owner), m_nId(id), m_pCallback(callback)
{
}

CDataSocket::~CDataSocket() { Close(); }

win::BOOL CDataSocket::Create(win::UINT port, int type, const QHostAddress& address)
{
    if (type != CAPTURE_SOCK_DGRAM || port > 65535)
        return win::FALSE;
    // The old socket goes before the bind, so the same port can be bound again; after a failed
    // bind the object holds no socket.
    Close();
    auto* udp = new QUdpSocket(this);
    if (!udp->bind(address.isNull() ? QHostAddress(QHostAddress::Any) : address, static_cast<quint16>(port),
                   QAbstractSocket::DontShareAddress)) {
        delete udp;
        return win::FALSE;
    }
    m_pSocket = udp;
    m_bStream = false;
    connect(udp, &QUdpSocket::readyRead, this, [this] { OnReceive(0); });
    return win::TRUE;
}

void CDataSocket::Attach(QTcpSocket* connection)
{
    Close();
    // Ownership moves from the listening server to this object, so the connection no longer dies
    // with the server.
    connection->setParent(this);
    m_pSocket = connection;
    m_bStream = true;
    connect(connection, &QTcpSocket::readyRead, this, [this] { OnReceive(0); });
    // Queued, so the owner's cleanup does not run inside the connection's own disconnected signal.
    connect(connection, &QTcpSocket::disconnected, this, &CDataSocket::PeerClosed, Qt::QueuedConnection);
    // Bytes that came before the connect above have already been signalled, so they are read now.
    if (connection->bytesAvailable() > 0)
        OnReceive(0);
}

void CDataSocket::Close()
{
    if (!m_pSocket)
        return;
    QAbstractSocket* socket = m_pSocket;
    // Cleared and disconnected before abort, which can emit disconnected at once and would
    // otherwise lead back here. The deletion is deferred because Close may be running inside a
    // signal of this very socket.
    m_pSocket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool CDataSocket::IsClosed() const
{
    return !m_pSocket || (m_bStream && m_pSocket->state() == QAbstractSocket::UnconnectedState);
}

win::UINT CDataSocket::LocalPort() const { return m_pSocket ? m_pSocket->localPort() : 0; }

void CDataSocket::Deliver(char* buffer, qint64 count)
{
    // The zero byte after the data is part of the contract.
    if (count > 0 && m_pOwner && m_pCallback)
        m_pCallback(m_pOwner, m_nId, static_cast<int>(count), reinterpret_cast<unsigned char*>(buffer));
}

void CDataSocket::OnReceive(int)
{
    m_bMoreQueued = false;
    if (!m_pSocket)
        return;
    QPointer<CDataSocket> self(this);
    if (m_bStream) {
        // With 150000 bytes waiting, successive turns read 65536, 65536 and 18928.
        const qint64 waiting = std::min(m_pSocket->bytesAvailable(), kReadMax);
        if (waiting <= 0)
            return;
        std::vector<char> buffer(static_cast<std::size_t>(waiting) + 1, '\0');
        const qint64 got = m_pSocket->read(buffer.data(), waiting);
        Deliver(buffer.data(), got);
    } else {
        auto* udp = static_cast<QUdpSocket*>(m_pSocket);
        if (!udp->hasPendingDatagrams())
            return;
        // The pending size can be -1, hence the clamp to 0. An empty datagram is still read, which
        // takes it off the queue, but Deliver makes no call for it.
        const qint64 size = std::min<qint64>(std::max<qint64>(udp->pendingDatagramSize(), 0), kReadMax);
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
        const qint64 got = udp->readDatagram(buffer.data(), size);  // the sender is not needed
        Deliver(buffer.data(), got);
    }
    // The callback may have closed or deleted this socket.
    if (!self || !m_pSocket || m_bMoreQueued)
        return;
    const bool more = m_bStream ? m_pSocket->bytesAvailable() > 0
                                : static_cast<QUdpSocket*>(m_pSocket)->hasPendingDatagrams();
    if (more) {
        // Keeps one follow-up read queued at a time, even if the callback re-enters OnReceive.
        m_bMoreQueued = true;
        QMetaObject::invokeMethod(this, [this] { OnReceive(0); }, Qt::QueuedConnection);
    }
}

ACServer::ACServer(void* owner, ReceiveCallback callback, int closeOthers, int id)
    : m_pOwner(owner), m_pCallback(callback), m_bCloseOthers(closeOthers), m_nId(id),
      m_fnError([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); })
{
}

ACServer::~ACServer()
{
    CloseAll();
    if (m_pServer)
        m_pServer->close();
}

// Only stores the port and address; the bind happens in Listen, so a port in use makes that call
// fail.
win::BOOL ACServer::Create(win::UINT port, int type, const QHostAddress& address)
{
    if (type != CAPTURE_SOCK_STREAM || port > 65535)
        return win::FALSE;
    m_nPort = port;
    m_address = address.isNull() ? QHostAddress(QHostAddress::Any) : address;
    m_pServer = std::make_unique<QTcpServer>();
    return win::TRUE;
}

win::BOOL ACServer::Listen(int backlog)
{
    if (!m_pServer)
        return win::FALSE;
    // Qt applies the backlog size only when it is set before listen.
    m_pServer->setListenBacklogSize(backlog);
    if (!m_pServer->listen(m_address, static_cast<quint16>(m_nPort)))
        return win::FALSE;
    connect(m_pServer.get(), &QTcpServer::newConnection, this, [this] { OnAccept(0); });
    return win::TRUE;
}

win::UINT ACServer::LocalPort() const { return m_pServer ? m_pServer->serverPort() : 0; }

void ACServer::OnAccept(int)
{
    // One notification can stand for several pending connections.
    while (m_pServer && m_pServer->hasPendingConnections()) {
        if (m_bCloseOthers)
            CloseAll();
        // Dead clients leave first, so that they do not cost a live one its place at the limit.
        DropClosed();
        QTcpSocket* connection = m_pServer->nextPendingConnection();
        if (!connection) {
            m_fnError(kAcceptError);
            return;
        }
        if (static_cast<int>(m_clients.size()) >= kClientsMax) {
            // The oldest client makes room for the newest.
            m_clients.front()->Close();
            m_clients.erase(m_clients.begin());
        }
        auto client = std::make_unique<CDataSocket>(m_pOwner, m_pCallback, m_nId);
        CDataSocket* raw = client.get();
        connect(raw, &CDataSocket::PeerClosed, this, [this] { DropClosed(); });
        // Stored before Attach, which may run the callback at once.
        m_clients.push_back(std::move(client));
        raw->Attach(connection);
    }
}

void ACServer::DropClosed()
{
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if ((*it)->IsClosed()) {
            (*it)->OnReceive(0);  // what came before the close still counts
            (*it)->Close();
            (*it)->deleteLater();
            // The event loop now owns the client. Deleting it here could destroy it inside its own
            // PeerClosed signal.
            it->release();
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

void ACServer::CloseAll()
{
    while (!m_clients.empty()) {
        // Taken out of the list before it is closed and destroyed; unread bytes are not delivered.
        std::unique_ptr<CDataSocket> client = std::move(m_clients.front());
        m_clients.erase(m_clients.begin());
        client->Close();
    }
}
