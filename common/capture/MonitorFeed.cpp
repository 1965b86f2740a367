/*
 * Turns received bytes into text for display: line breaks are merged first, then long lines are
 * cut and control bytes replaced, and the result is decoded. The last byte, line length and
 * decoder state carry over between chunks.
 */
#include "capture/MonitorFeed.h"

namespace {

bool IsBreak(unsigned char c) { return c == '\r' || c == '\n'; }

} // namespace

std::string CMonitorFeed::FilterLineBreaks(const unsigned char* bytes, int count, unsigned char& last)
{
    std::string out;
    for (int i = 0; bytes && i < count; ++i) {
        const unsigned char c = bytes[i];
        if (c == last || !IsBreak(last) || !IsBreak(c))
            out += static_cast<char>(c);
        // Dropped bytes count too, so the next byte is compared with what was really received.
        last = c;
    }
    return out;
}

QString CMonitorFeed::Feed(const unsigned char* bytes, int count)
{
    const std::string typed = FilterLineBreaks(bytes, count, m_byLast);
    std::string shown;
    shown.reserve(typed.size() + 8);
    for (char ch : typed) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsBreak(c)) {
            shown += '\n';
            m_nLineBytes = 0;
            continue;
        }
        // A long line breaks before a character that starts past the limit.
        if (m_nLineBytes >= kLineMax && (c & 0xC0) != 0x80) {
            // A two-byte character starting at count 4095 is finished first, giving a line of 4097
            // bytes.
            shown += '\n';
            m_nLineBytes = 0;
        }
        ++m_nLineBytes;
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            // For example, 0x1B becomes U+241B.
            const char16_t mark = c == 0x7F ? 0x2421 : static_cast<char16_t>(0x2400 + c);
            shown += QString(QChar(mark)).toStdString();
        } else {
            shown += ch;
        }
    }
    return m_decoder.decode(QByteArrayView(shown.data(), static_cast<qsizetype>(shown.size())));
}
