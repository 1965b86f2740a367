/*
 * Tests the coders, which take bytes through Put, queue their output and hand it out through Get.
 * Base64 works in groups of three bytes or four characters: complete groups reach the queue during
 * Put, and an incomplete one waits for Flush. The helpers below follow that order of Put, Flush
 * and Drain. The cases cover line breaks, input split at odd places, characters to be skipped,
 * error texts, and data longer than one block of the queue.
 */
#include "Base64Decoder.h"
#include "Base64Encoder.h"
#include "Coder.h"
#include "HexEncoder.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

// Get is given no length, so the buffer must first be sized from Available. With nothing queued
// the string is empty, but its data() is still a valid pointer, which matters because Get throws
// on null.
std::string Drain(Coder& coder)
{
    std::string out(static_cast<size_t>(coder.Available()), '\0');
    int n = coder.Get(reinterpret_cast<unsigned char*>(out.data()));
    EXPECT_EQ(n, static_cast<int>(out.size()));
    EXPECT_EQ(coder.Available(), 0);
    return out;
}

// Empty text becomes a Put of length 0, which the Base64 and hex coders answer with an exception.
// Callers that may have empty text check for it first.
void PutText(Coder& coder, const std::string& text)
{
    coder.Put(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

std::string Encode(const std::string& data, bool bLineBreaks)
{
    Base64Encoder encoder(bLineBreaks);
    if (!data.empty())
        PutText(encoder, data);
    encoder.Flush();
    return Drain(encoder);
}

std::string Decode(const std::string& text)
{
    Base64Decoder decoder;
    if (!text.empty())
        PutText(decoder, text);
    decoder.Flush();
    return Drain(decoder);
}

// Repeatable test data: the values start 3, 10, 17 and wrap from 255 to 6. As 7 is odd, all 256
// byte values occur before the pattern repeats.
std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// Returns the message of a CoderException, or a fixed text when nothing was thrown, so a missing
// exception shows up as a failed comparison. Other exception types pass through and fail the test.
std::string ExceptionText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Coder::CoderException& e) {
        return e.GetMessage();
    }
    return "(no exception)";
}

} // namespace

TEST(Base64Encoder, Rfc4648Vectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(Encode(plain, false), coded) << plain;
        // With line breaks a non-empty last line is ended at Flush.
        EXPECT_EQ(Encode(plain, true), coded.empty() ? "" : coded + "\n") << plain;
        // The decoder skips the padding like other foreign characters. What is left of the last
        // group is decoded by Flush.
        EXPECT_EQ(Decode(coded), plain) << coded;
    }
}

TEST(Base64Encoder, WrapsAfterEvery72Characters)
{
    // 54 bytes are exactly one line: Flush adds nothing after its line break.
    Base64Encoder encoder(true);
    PutText(encoder, Bytes(54));
    std::string beforeFlush = Drain(encoder);
    // 54 bytes make 18 groups, thus 72 characters, and the break is written as soon as the line is
    // full: 73 in all before any Flush.
    ASSERT_EQ(beforeFlush.size(), 73u);
    EXPECT_EQ(beforeFlush.find('\n'), 72u);
    encoder.Flush();
    EXPECT_EQ(encoder.Available(), 0);

    // Three bytes make four characters; Flush then ends the line.
    Base64Encoder three(true);
    PutText(three, "abc");
    EXPECT_EQ(Drain(three), "YWJj");
    three.Flush();
    EXPECT_EQ(Drain(three), "\n");

    // Lengths around the line limit: 53 bytes are padded to exactly 72 characters, 55 spill 4 onto
    // a second line, 108 fill two lines and 109 start a third.
    for (size_t n : {53u, 55u, 108u, 109u, 1000u, 5000u}) {
        std::string text = Encode(Bytes(n), true);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        size_t start = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            ASSERT_NE(nl, std::string::npos);
            size_t lineLength = nl - start;
            if (nl + 1 < text.size())
                EXPECT_EQ(lineLength, 72u) << n;
            else
                EXPECT_TRUE(lineLength > 0 && lineLength <= 72) << n;
            start = nl + 1;
        }
        EXPECT_EQ(Encode(Bytes(n), false).find('\n'), std::string::npos);
        EXPECT_EQ(Decode(text), Bytes(n)) << n;
    }
}

TEST(Base64Encoder, SplitPutsGiveTheSameText)
{
    std::string data = Bytes(200);
    Base64Encoder encoder(true);
    for (char c : data)
        encoder.Put(static_cast<unsigned char>(c));
    encoder.Flush();
    EXPECT_EQ(Drain(encoder), Encode(data, true));

    Base64Encoder uneven(true);
    // Pieces of 1, 70 and 129 bytes end inside a group: one byte is left over after the first, two
    // after the second. The line limit at 54 bytes falls within the second piece.
    PutText(uneven, data.substr(0, 1));
    PutText(uneven, data.substr(1, 70));
    PutText(uneven, data.substr(71));
    uneven.Flush();
    EXPECT_EQ(Drain(uneven), Encode(data, true));
}

TEST(Base64Decoder, SkipsEveryCharacterOutsideTheAlphabet)
{
    EXPECT_EQ(Decode("Zm9v\r\nYmFy\r\n"), "foobar");
    EXPECT_EQ(Decode("Zm=9vY=mFy"), "foobar");  // "=" inside the text changes nothing
    // The minus sign belongs to the URL variant of Base64 but is skipped here, as are bytes above
    // 127.
    EXPECT_EQ(Decode(" Z m 9 v\tY*m-F.y\x80\xff"), "foobar");
    EXPECT_EQ(Decode("Zm9vYmE=\r\n"), "fooba");

    Base64Decoder decoder;
    for (char c : std::string("Zm9v\nYmFy"))
        decoder.Put(static_cast<unsigned char>(c));
    decoder.Flush();
    EXPECT_EQ(Drain(decoder), "foobar");
}

TEST(Base64Decoder, FlushDecodesThePendingGroup)
{
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"Zg", "f"},                      // 2 sextets: one byte
        {"Zm8", "fo"},                    // 3 sextets: two bytes
        {"Z", std::string(1, '\x64')},    // 1 sextet still yields one byte (25 << 2)
        {"/", std::string(1, '\xfc')},
        {"Zm9vY", std::string("foo") + '\x60'},
    };
    for (const Case& c : cases) {
        Base64Decoder decoder;
        PutText(decoder, c.text);
        int nBeforeFlush = decoder.Available();
        decoder.Flush();
        EXPECT_EQ(Drain(decoder), c.bytes) << c.text;
        // Only whole groups of three bytes may be out before Flush: 3 of the 4 bytes for "Zm9vY",
        // none for "Zg". The lone Y in the former is 24, and 24 << 2 gives the 0x60 at the end.
        EXPECT_EQ(nBeforeFlush, static_cast<int>(c.bytes.size() / 3 * 3)) << c.text;
    }

    // Nothing pending: Flush adds nothing, and a second Flush neither.
    Base64Decoder decoder;
    PutText(decoder, "Zg");
    decoder.Flush();
    // The first Flush has to clear the pending group, or the "f" would come out twice.
    decoder.Flush();
    EXPECT_EQ(Drain(decoder), "f");
}

TEST(HexEncoder, TwoDigitsPerByteHighNibbleFirst)
{
    const unsigned char data[] = {0x00, 0xAB, 0x1F, 0xFF, 0x90};
    HexEncoder upper(true);
    upper.Put(data, 5);
    upper.Flush();
    EXPECT_EQ(Drain(upper), "00AB1FFF90");
    HexEncoder lower(false);
    lower.Put(data, 5);
    // A value below 16 keeps its leading zero. No Flush follows, because each byte is complete by
    // itself and is queued at once.
    lower.Put(static_cast<unsigned char>(0x0c));
    EXPECT_EQ(Drain(lower), "00ab1fff900c");
}

TEST(Coder, ExceptionTexts)
{
    const unsigned char byte = 'x';
    Base64Encoder encoder;
    Base64Decoder decoder;
    HexEncoder hex;
    Coder plain;
    EXPECT_EQ(ExceptionText([&] { encoder.Put(&byte, 0); }), "Base64Encoder::Put() -- 0 length received");
    EXPECT_EQ(ExceptionText([&] { decoder.Put(&byte, 0); }), "Base64Decoder::Put() -- 0 length received");
    EXPECT_EQ(ExceptionText([&] { hex.Put(&byte, 0); }), "HexEncoder::Put() -- 0 length received");
    // The message names Coder for each of them, and the null pointer is refused even though
    // nothing is queued.
    for (Coder* coder : std::vector<Coder*> {&encoder, &decoder, &hex, &plain})
        EXPECT_EQ(ExceptionText([&] { coder->Get(nullptr); }), "Coder::Get() -- parameter required non-null value");

    // The exception is what the caller shows; what() gives the same text.
    try {
        plain.Get(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Coder::Get() -- parameter required non-null value");
    }
    EXPECT_EQ(Exception().GetMessage(), "");
}

TEST(Coder, BadPutArgumentsThrowAndKeepTheQueue)
{
    Base64Encoder encoder(false);
    // "foo" is a whole group, so its four characters are queued before the bad calls and can be
    // drained without a Flush.
    PutText(encoder, "foo");
    EXPECT_EQ(ExceptionText([&] { encoder.Put(nullptr, 3); }), "Base64Encoder::Put() -- invalid parameter");
    const unsigned char byte = 'x';
    // A negative length gets the general message, unlike a length of 0, which has its own.
    EXPECT_EQ(ExceptionText([&] { encoder.Put(&byte, -1); }), "Base64Encoder::Put() -- invalid parameter");
    Coder plain;
    EXPECT_EQ(ExceptionText([&] { plain.Put(nullptr, 1); }), "Coder::Put() -- invalid parameter");
    // Output queued before the failure is still there.
    EXPECT_EQ(Drain(encoder), "Zm9v");
}

TEST(Coder, PlainCoderQueuesBytesAndOwnsAHandedQueue)
{
    auto queue = std::make_unique<ByteQueue>();
    queue->Put(reinterpret_cast<const unsigned char*>("ab"), 2);
    // The queue is moved into the coder, so the local pointer is empty from here on. Bytes already
    // in it come out ahead of the ones put later.
    Coder coder(std::move(queue));
    EXPECT_EQ(coder.Available(), 2);
    coder.Put(reinterpret_cast<const unsigned char*>("cd"), 2);
    coder.Put(reinterpret_cast<const unsigned char*>(""), 0);  // the plain coder takes empty input
    coder.Put(static_cast<unsigned char>('e'));
    coder.Flush();
    EXPECT_EQ(Drain(coder), "abcde");

    // Three blocks and 17 bytes force the queue to grow past its first block. Filling it again
    // after Clear shows that it stays usable.
    std::string big = Bytes(3 * ByteQueue::kBlockSize + 17);
    PutText(coder, big);
    EXPECT_EQ(coder.Available(), static_cast<int>(big.size()));
    coder.Clear();
    EXPECT_EQ(coder.Available(), 0);
    PutText(coder, big);
    EXPECT_EQ(Drain(coder), big);
}

TEST(Base64, LongRoundTripAcrossQueueBlocks)
{
    std::string data = Bytes(20000);
    std::string text = Encode(data, true);
    // 20000 bytes make 6667 groups, or 26668 characters. That is 370 full lines with a break each
    // and 28 characters more, whose break Flush adds: 27039 in all.
    EXPECT_EQ(text.size(), 26668u + 26668u / 72 + 1);
    EXPECT_EQ(Decode(text), data);
}
