/*
 * Splits a modem's byte stream into lines and maps a line to a result, given either as words or as
 * a number. The reader keeps an unfinished line between Feed calls, so a reply may arrive in
 * pieces.
 */
#include "ModemResult.h"

namespace win {

namespace {

bool StartsWith(std::string_view s, std::string_view head)
{
    return s.substr(0, head.size()) == head;
}

} // namespace

ModemResult ClassifyModemLine(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line == "OK" || line == "0")
        return ModemResult::Ok;
    // "CONNECT 9600" counts too; the space in the prefix keeps out "CONNECTED".
    if (line == "CONNECT" || StartsWith(line, "CONNECT ") || line == "1")
        return ModemResult::Connect;
    if (line == "RING" || line == "2")
        return ModemResult::Ring;
    if (line == "NO CARRIER" || line == "3")
        return ModemResult::NoCarrier;
    if (line == "ERROR" || line == "4")
        return ModemResult::Error;
    if (line == "NO DIALTONE" || line == "NO DIAL TONE" || line == "6")
        return ModemResult::NoDialtone;
    if (line == "BUSY" || line == "7")
        return ModemResult::Busy;
    if (line == "NO ANSWER" || line == "8")
        return ModemResult::NoAnswer;
    return ModemResult::None;
}

void CModemLineReader::Feed(const char* bytes, size_t count, std::vector<std::string>& lines)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            // In CR LF the LF finds an empty line and adds nothing. An overlong line is dropped
            // whole: 256 characters pass, a 257th discards it.
            if (!m_bOverlong && !m_strLine.empty())
                lines.push_back(m_strLine);
            m_strLine.clear();
            m_bOverlong = false;
        } else if (m_strLine.size() >= kMaxLine) {
            m_bOverlong = true;
        } else {
            m_strLine.push_back(c);
        }
    }
}

} // namespace win
