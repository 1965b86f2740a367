/*
 * Checks a TCP server and a UDP receiver over the loopback address, with Qt client sockets living
 * in the same thread. Data goes from a client through the event loop into the Receive callback,
 * which collects it in the tagSINK passed along as owner. Results are awaited with QTest::qWaitFor
 * because it keeps events running meanwhile. TCP takes Create and then Listen, while UDP is ready
 * after Create alone. Port 0 lets the system pick a free port, which LocalPort then reports.
 */
#include "capture/DataSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <map>
#include <string>

namespace {

// Everything the sockets handed over, per chunk, with the byte after it.
struct tagSINK {
    std::map<int, std::string> byId;
    std::string all;
    int calls = 0;
    // Turns false for good at the first chunk without the zero, and stays true if no chunk comes,
    // so it means something only once data has arrived.
    bool zeroAfter = true;
};

int Receive(void* owner, int id, int count, const unsigned char* bytes)
{
    auto* sink = static_cast<tagSINK*>(owner);
    ++sink->calls;
    // Reads one byte past the chunk, so the sockets must hand over a buffer of at least count + 1
    // bytes.
    sink->zeroAfter = sink->zeroAfter && bytes[count] == 0;
    sink->byId[id].append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    sink->all.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return count;
}

const QHostAddress kLoopback(QHostAddress::LocalHost);

} // namespace

TEST(DataSocketTest, TwoTcpClientsAtOnceBothArrive)
{
    // Declared before the server and so destroyed after it, which keeps the raw owner pointer
    // valid for the server's whole life.
    tagSINK sink;
    ACServer server(&sink, Receive, 0, 4);
    ASSERT_TRUE(server.Create(0, CAPTURE_SOCK_STREAM, kLoopback));
    ASSERT_TRUE(server.Listen());
    QTcpSocket a, b;
    a.connectToHost(kLoopback, server.LocalPort());
    b.connectToHost(kLoopback, server.LocalPort());
    // The system can complete the handshake before the server object has accepted anything, so a
    // connected client is not necessarily counted yet.
    ASSERT_TRUE(a.waitForConnected(5000));
    ASSERT_TRUE(b.waitForConnected(5000));
    a.write("AAAA");
    b.write("BBBB");
    a.flush();
    b.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sink.all.size() == 8; }, 10000));
    EXPECT_EQ(server.ClientCount(), 2);
    EXPECT_EQ(sink.byId[4].size(), 8u);
    // The two clients may arrive in either order, so letters are counted instead of comparing the
    // string.
    EXPECT_EQ(std::count(sink.all.begin(), sink.all.end(), 'A'), 4);
    EXPECT_TRUE(sink.zeroAfter);
}

TEST(DataSocketTest, APeerThatClosesMakesNoCallAndIsDropped)
{
    tagSINK sink;
    ACServer server(&sink, Receive, 0, 0);
    ASSERT_TRUE(server.Create(0, CAPTURE_SOCK_STREAM, kLoopback));
    ASSERT_TRUE(server.Listen());
    QTcpSocket client;
    client.connectToHost(kLoopback, server.LocalPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("last words");
    client.flush();
    // Without this wait, a count of 0 below could also mean that the client had not been accepted
    // yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ClientCount() == 1; }, 10000));
    client.disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.ClientCount() == 0; }, 10000));
    EXPECT_EQ(sink.all, "last words");
    const int calls = sink.calls;
    QTest::qWait(20);  // a short look: no call may follow the close
    EXPECT_EQ(sink.calls, calls);
}

TEST(DataSocketTest, CloseOthersKeepsOnlyTheNewestClient)
{
    tagSINK sink;
    ACServer server(&sink, Receive, 1, 0);
    ASSERT_TRUE(server.Create(0, CAPTURE_SOCK_STREAM, kLoopback));
    ASSERT_TRUE(server.Listen());
    QTcpSocket a, b;
    a.connectToHost(kLoopback, server.LocalPort());
    ASSERT_TRUE(a.waitForConnected(5000));
    // Gets a accepted before b connects, which fixes b as the newest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ClientCount() == 1; }, 10000));
    b.connectToHost(kLoopback, server.LocalPort());
    ASSERT_TRUE(b.waitForConnected(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(server.ClientCount(), 1);
    server.CloseAll();
    // No events run in between, so CloseAll itself must bring the count to 0 before it returns.
    EXPECT_EQ(server.ClientCount(), 0);
}

TEST(DataSocketTest, ClientsAreBounded)
{
    tagSINK sink;
    ACServer server(&sink, Receive, 0, 0);
    ASSERT_TRUE(server.Create(0, CAPTURE_SOCK_STREAM, kLoopback));
    ASSERT_TRUE(server.Listen());
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < ACServer::kClientsMax + 3; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(kLoopback, server.LocalPort());
        // The count climbs to kClientsMax and then stays there for the three extra clients.
        const int expected = std::min(i + 1, ACServer::kClientsMax);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return clients.back()->state() == QAbstractSocket::ConnectedState && server.ClientCount() == expected;
        }, 10000)) << i;
    }
    EXPECT_EQ(server.ClientCount(), ACServer::kClientsMax);
    // At the limit the count was already at its maximum, so it cannot show that the last client
    // was taken in; its message arriving does.
    clients.back()->write("newest");
    clients.back()->flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sink.all == "newest"; }, 10000));
}

TEST(DataSocketTest, UdpDatagramsArriveWithTheZeroAfterThem)
{
    tagSINK sink;
    CDataSocket receiver(&sink, Receive, 2);
    ASSERT_TRUE(receiver.Create(0, CAPTURE_SOCK_DGRAM, kLoopback));
    QUdpSocket sender;
    sender.writeDatagram("first", 5, kLoopback, static_cast<quint16>(receiver.LocalPort()));
    sender.writeDatagram("second", 6, kLoopback, static_cast<quint16>(receiver.LocalPort()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sink.all == "firstsecond"; }, 10000));
    // Each datagram makes its own call; the two are not joined, as chunks of a TCP stream might
    // be.
    EXPECT_EQ(sink.calls, 2);
    EXPECT_TRUE(sink.zeroAfter);
}

TEST(DataSocketTest, APortInUseFails)
{
    tagSINK sink;
    ACServer first(&sink, Receive, 0, 0);
    ASSERT_TRUE(first.Create(0, CAPTURE_SOCK_STREAM, kLoopback));
    ASSERT_TRUE(first.Listen());
    ACServer second(&sink, Receive, 0, 0);
    // Create accepts the busy port; for TCP the clash shows only in Listen, whereas the UDP case
    // below already fails in Create.
    ASSERT_TRUE(second.Create(first.LocalPort(), CAPTURE_SOCK_STREAM, kLoopback));
    EXPECT_FALSE(second.Listen());

    CDataSocket udp1(&sink, Receive, 0), udp2(&sink, Receive, 0);
    ASSERT_TRUE(udp1.Create(0, CAPTURE_SOCK_DGRAM, kLoopback));
    EXPECT_FALSE(udp2.Create(udp1.LocalPort(), CAPTURE_SOCK_DGRAM, kLoopback));
    // Ports outside 1..65535 open nothing.
    EXPECT_FALSE(udp2.Create(70000, CAPTURE_SOCK_DGRAM, kLoopback));
    ACServer third(&sink, Receive, 0, 0);
    EXPECT_FALSE(third.Create(65536 + 80, CAPTURE_SOCK_STREAM, kLoopback));
}

TEST(DataSocketTest, ABigSendArrivesWholeInBoundedReads)
{
    tagSINK sink;
    ACServer server(&sink, Receive, 0, 0);
    ASSERT_TRUE(server.Create(0, CAPTURE_SOCK_STREAM, kLoopback));
    ASSERT_TRUE(server.Listen());
    QTcpSocket client;
    client.connectToHost(kLoopback, server.LocalPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    std::string big(300000, 'q');
    client.write(big.data(), static_cast<qint64>(big.size()));
    // Client and server share this thread, so the wait both sends what the client still has
    // buffered and lets the server read it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sink.all.size() == big.size(); }, 10000));
    // Four reads of 65536 bytes carry only 262144, so with reads of at most that size 300000 bytes
    // take five calls or more.
    EXPECT_GE(sink.calls, 5);
}
