// The link's message reading over a real loopback connection: messages that
// are already waiting, pieces that come later, nothing at all, half a
// message, and a shutdown from another thread.

#include "wire/TcpSocket.h"
#include "wire/WireProtocol.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

using namespace felvorn;
using win::BYTE;

namespace {

// A connected pair: `client` reads, `server` writes.
struct tagPAIR {
    CTcpListener listener;
    CTcpSocket client;
    std::unique_ptr<CTcpSocket> server;

    // The checks here are EXPECT because GoogleTest's ASSERT macros return from the function,
    // which a constructor does not allow; a failed step is recorded and the test goes on.
    tagPAIR()
    {
        EXPECT_TRUE(listener.Listen(0));
        // Accepting runs on its own thread, so this one is free to connect; get() below waits for
        // it to end before the server socket is built from the descriptor.
        auto accepted = std::async(std::launch::async, [this] { return listener.Accept(5000); });
        EXPECT_TRUE(client.Connect("127.0.0.1", listener.Port(), 5000));
        const int fd = accepted.get();
        EXPECT_GE(fd, 0);
        server = std::make_unique<CTcpSocket>(fd);
    }
};

// Byte i is i * 7 + seed, cut to eight bits: seed 3 gives 3, 10, 17 and so on. Another seed shifts
// every byte, so a payload from the wrong message or read from the wrong offset does not compare
// equal.
std::vector<BYTE> Payload(std::size_t size, int seed)
{
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + static_cast<std::size_t>(seed));
    return bytes;
}

} // namespace

TEST(TcpSocket, MessagesWaitingTogetherAreReadWholeAndInOrder)
{
    tagPAIR pair;
    // Sizes around the header's and the socket buffers', all sent before the
    // first is read.
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 1000, 65536, 300000, 3, 0, 720 * 576 * 3};
    std::vector<BYTE> all;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        // The index is both request number and seed. Messages 0 and 9 are both empty, so only the
        // request number tells them apart.
        const auto message = BuildMessage(EMsg::Frame, static_cast<win::DWORD>(i), Payload(sizes[i], static_cast<int>(i)));
        all.insert(all.end(), message.begin(), message.end());
    }
    // The payloads alone come to 1,610,748 bytes, which may be more than the socket buffers hold.
    // Sending on this thread could then block before the first read, with nobody draining the
    // other end.
    auto sent = std::async(std::launch::async, [&] { return pair.server->SendAll(all, 10000); });
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        tagWIREHEADER header;
        std::vector<BYTE> payload;
        ASSERT_EQ(pair.client.ReadMessage(header, payload, 10000, 10000), ERecv::Ok) << "message " << i;
        EXPECT_EQ(header.type, EMsg::Frame);
        EXPECT_EQ(header.dwRequest, i);
        EXPECT_EQ(payload, Payload(sizes[i], static_cast<int>(i))) << "message " << i;
    }
    EXPECT_TRUE(sent.get());
}

TEST(TcpSocket, APieceSentAfterTheReadBeganIsWaitedFor)
{
    tagPAIR pair;
    const auto message = BuildMessage(EMsg::Frame, 9, Payload(5000, 3));
    const std::size_t half = message.size() / 2;
    ASSERT_TRUE(pair.server->SendAll(std::span(message).first(half), 5000));
    auto read = std::async(std::launch::async, [&] {
        tagWIREHEADER header;
        std::vector<BYTE> payload;
        const ERecv result = pair.client.ReadMessage(header, payload, 10000, 10000);
        return std::make_pair(result, payload);
    });
    ASSERT_TRUE(pair.server->SendAll(std::span(message).subspan(half), 5000));
    const auto [result, payload] = read.get();
    EXPECT_EQ(result, ERecv::Ok);
    EXPECT_EQ(payload, Payload(5000, 3));
}

TEST(TcpSocket, NothingIsATimeoutAndHalfAMessageClosesTheLink)
{
    tagPAIR pair;
    tagWIREHEADER header;
    std::vector<BYTE> payload;
    EXPECT_EQ(pair.client.ReadMessage(header, payload, 100, 100), ERecv::Timeout);
    const auto message = BuildMessage(EMsg::Frame, 1, Payload(100, 1));
    ASSERT_TRUE(pair.server->SendAll(std::span(message).first(WIRE_HEADER_SIZE + 10), 5000));
    // The header and 10 of the 100 payload bytes are there, and the other 90 never come. The
    // answer is Closed, not Timeout as above: with part of a message consumed, a later read could
    // not tell where the next header starts.
    EXPECT_EQ(pair.client.ReadMessage(header, payload, 5000, 100), ERecv::Closed);
}

TEST(TcpSocket, AShutdownWakesAWaitingReaderAndAClosedPeerEndsIt)
{
    {
        tagPAIR pair;
        auto read = std::async(std::launch::async, [&] {
            tagWIREHEADER header;
            std::vector<BYTE> payload;
            return pair.client.ReadMessage(header, payload, 60000, 60000);
        });
        // With limits of 60 seconds on the read, Closed rather than Timeout shows that the
        // shutdown ended it, whether it came before the wait or during it.
        pair.client.Shutdown();
        EXPECT_EQ(read.get(), ERecv::Closed);
    }
    tagPAIR pair;
    const auto message = BuildMessage(EMsg::Frame, 2, Payload(10, 2));
    ASSERT_TRUE(pair.server->SendAll(message, 5000));
    pair.server->Close();
    tagWIREHEADER header;
    std::vector<BYTE> payload;
    // What was sent before the close is still read; then the link is over.
    EXPECT_EQ(pair.client.ReadMessage(header, payload, 5000, 5000), ERecv::Ok);
    EXPECT_EQ(payload, Payload(10, 2));
    EXPECT_EQ(pair.client.ReadMessage(header, payload, 5000, 5000), ERecv::Closed);
}
