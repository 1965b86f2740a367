/*
 * Converts between bytes and hexadecimal text and checks such text beforehand. The reader steps
 * over an invalid token of one or two characters and still counts it, so a caller who needs exact
 * bytes has to ask the checker first.
 */
#include "text/HexText.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int HexTextToBytes(int length, const char* text, win::BYTE* out, int outSize)
{
    if (!text || !out || length <= 0 || outSize <= 0)
        return 0;
    int end = 0;
    while (end < length && text[end] != '\0')
        ++end;

    int written = 0;
    int pos = 0;
    // The last token sets pos to end + 1, which ends the loop; after a trailing blank, pos equals
    // end and yields one empty token.
    while (pos <= end && written < outSize) {
        int tokenEnd = pos;
        while (tokenEnd < end && text[tokenEnd] != ' ')
            ++tokenEnd;
        const int tokenLength = tokenEnd - pos;
        if (tokenLength > 2)
            break;
        if (tokenLength > 0) {
            int high = HexDigit(text[pos]);
            int low = tokenLength == 2 ? HexDigit(text[pos + 1]) : 0;
            // For "4G 0D" the first byte stays untouched, the second becomes 13 and the result is
            // 2.
            if (high >= 0 && low >= 0)
                out[written] = static_cast<win::BYTE>(tokenLength == 2 ? high * 16 + low : high);
            ++written;
        }
        pos = tokenEnd + 1;
    }
    return written;
}

int BytesToHexText(const win::BYTE* data, int count, char* out, int outSize, win::BOOL separate)
{
    if (!out || outSize <= 0)
        return 0;
    out[0] = '\0';
    if (count < 0 || (count > 0 && !data))
        return 0;
    // Separated, n bytes need 2n digits, n - 1 blanks and a NUL, so three bytes need 9. The 64-bit
    // sum cannot overflow for a large count.
    const long long need = count == 0 ? 1 : (separate ? 3LL * count : 2LL * count + 1);
    if (need > outSize)
        return 0;
    static const char kDigits[] = "0123456789ABCDEF";
    int length = 0;
    for (int i = 0; i < count; ++i) {
        if (separate && i > 0)
            out[length++] = ' ';
        out[length++] = kDigits[data[i] >> 4];
        out[length++] = kDigits[data[i] & 0x0F];
    }
    out[length] = '\0';
    // The NUL is counted, so no bytes give 1, distinct from the 0 of a failure.
    return length + 1;
}

bool IsHexByteText(const char* text, int length)
{
    if (!text || length <= 0)
        return true;
    int token = 0;
    for (int i = 0; i < length && text[i] != '\0'; ++i) {
        if (text[i] == ' ') {
            token = 0;
            continue;
        }
        if (HexDigit(text[i]) < 0 || ++token > 2)
            return false;
    }
    return true;
}
