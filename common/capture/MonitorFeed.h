#pragma once

// What the port monitor types for the bytes it receives.
//
// Line breaks: a CR right after an LF, or an LF right after a CR, is dropped,
// so CR LF, LF CR, LF and CR each make one break, and CR CR two. The text is
// decoded in the suite's ANSI code page (UTF-8), across chunk boundaries;
// control bytes other than CR, LF and TAB show as visible marks (U+2400 +
// byte, DEL as U+2421), so that nothing received is lost or acts on the
// text. A line without a break is cut after kLineMax bytes, at a character.

#include <QString>
#include <QStringDecoder>

#include <string>

class CMonitorFeed {
public:
    static constexpr int kLineMax = 4096;

    // The CR/LF rule alone: the bytes that are typed, `last` carried from
    // chunk to chunk.
    static std::string FilterLineBreaks(const unsigned char* bytes, int count, unsigned char& last);

    // The text to append for a chunk ("\n" for each break).
    QString Feed(const unsigned char* bytes, int count);

private:
    unsigned char m_byLast = 0;
    int m_nLineBytes = 0;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};
