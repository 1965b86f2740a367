#pragma once

// The receiving sockets of the port monitor, on Qt Network: notifications run
// on the thread that created the socket (the window thread).
//
// CDataSocket hands every received chunk to its ReceiveCallback with a zero
// byte after the data; a receive of nothing (a peer that closed) makes no
// call. It is either a datagram receiver made with Create, or a stream
// connection that a listening ACServer accepted. One notification reads at
// most kReadMax bytes and reads the rest on the next turn of the event loop.
//
// ACServer listens for stream connections (backlog 5) and keeps a CDataSocket
// per accepted client: at most kClientsMax, and a client whose peer closed is
// dropped. With the close-others flag, a new client replaces all older ones.

#include "capture/ReceiveCallback.h"
#include "WinTypes.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractSocket;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

inline constexpr int CAPTURE_SOCK_STREAM = 1;
inline constexpr int CAPTURE_SOCK_DGRAM = 2;

class CDataSocket : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kReadMax = 65536;

    CDataSocket(void* owner, ReceiveCallback callback, int id);
    ~CDataSocket() override;

    // A datagram receiver bound to the port on `address` (every address when
    // null), without sharing the port: a port in use fails (FALSE). A stream
    // socket is made by ACServer only.
    win::BOOL Create(win::UINT port, int type, const QHostAddress& address = QHostAddress::Any);
    // Takes over an accepted connection.
    void Attach(QTcpSocket* connection);
    // Reads what is waiting and hands it on.
    void OnReceive(int errorCode);
    void Close();
    // The peer of a stream connection has closed it.
    bool IsClosed() const;
    // The port it is bound to (for a port the system chose).
    win::UINT LocalPort() const;

signals:
    void PeerClosed();

private:
    void Deliver(char* buffer, qint64 count);

    void* m_pOwner;
    int m_nId;
    ReceiveCallback m_pCallback;
    QAbstractSocket* m_pSocket = nullptr;
    bool m_bStream = false;
    bool m_bMoreQueued = false;
};

class ACServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kBacklog = 5;
    static constexpr int kClientsMax = 32;
    static constexpr const char* kAcceptError = "ACServer accept error!";

    ACServer(void* owner, ReceiveCallback callback, int closeOthers, int id);
    ~ACServer() override;

    // Binds the port on `address` (every address when null); FALSE when taken.
    win::BOOL Create(win::UINT port, int type = CAPTURE_SOCK_STREAM, const QHostAddress& address = QHostAddress::Any);
    win::BOOL Listen(int backlog = kBacklog);
    void OnAccept(int errorCode);
    // Closes and deletes every accepted socket.
    void CloseAll();
    int ClientCount() const { return static_cast<int>(m_clients.size()); }
    win::UINT LocalPort() const;

    // Where "ACServer accept error!" goes; the default writes it to stderr.
    void SetErrorSink(std::function<void(const std::string&)> sink) { m_fnError = std::move(sink); }

private:
    void DropClosed();

    void* m_pOwner;
    ReceiveCallback m_pCallback;
    int m_bCloseOthers;
    int m_nId;
    win::UINT m_nPort = 0;
    QHostAddress m_address;
    std::unique_ptr<QTcpServer> m_pServer;
    std::vector<std::unique_ptr<CDataSocket>> m_clients;
    std::function<void(const std::string&)> m_fnError;
};
