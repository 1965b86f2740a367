/*
 * Works out what a masked edit shows and where its caret goes, with no state of its own. The mask
 * and the display share their indexes, so a position in one names the same place in the other.
 * ApplyUpdate repairs the display in place after a keystroke, using the single character at or
 * before the caret and not a comparison of the whole texts.
 */
#include "MaskEditModel.h"

namespace maskedit {

namespace {

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

void Restore(const QString& mask, QChar prompt, QString& display, int position)
{
    if (position < 0 || position >= display.size())
        return;
    display[position] = IsLiteral(mask, position) ? mask.at(position) : prompt;
}

} // namespace

bool IsLiteral(const QString& mask, int position)
{
    if (position < 0 || position >= mask.size())
        return false;
    const QChar c = mask.at(position);
    return c != u'#' && c != u'?';
}

QString BuildDisplay(const QString& mask, QChar prompt)
{
    QString display = mask;
    for (int i = 0; i < display.size(); ++i)
        if (!IsLiteral(mask, i))
            display[i] = prompt;
    return display;
}

QString FillText(const QString& mask, QChar prompt, const QString& text)
{
    QString display = mask;
    int next = 0;
    for (int i = 0; i < display.size(); ++i) {
        if (IsLiteral(mask, i))
            continue;
        // The text advances only on free places: "##-##" filled from "123" gives "12-3_".
        display[i] = next < text.size() ? text.at(next++) : prompt;
    }
    return display;
}

std::optional<QChar> AcceptChar(const QString& mask, int position, QChar ch)
{
    if (position < 0 || position >= mask.size())
        return std::nullopt;
    const QChar place = mask.at(position);
    if (place == u'#')
        return IsAsciiDigit(ch) ? std::optional<QChar>(ch) : std::nullopt;
    if (place == u'?')
        return IsAsciiLetter(ch) ? std::optional<QChar>(ch) : std::nullopt;
    return place;
}

int NextCaretPos(const QString& mask, int position, bool left)
{
    int i = position;
    if (left) {
        // Looks at the place before the caret: in "####-##-##" position 5 goes back to 4, since
        // index 4 is the dash and index 3 is free.
        while (i > 0 && IsLiteral(mask, i - 1))
            --i;
        return i;
    }
    while (i < mask.size() && IsLiteral(mask, i))
        ++i;
    return i;
}

std::optional<int> ApplyUpdate(const QString& mask, QChar prompt, QString& display, const QString& text,
                               int selStart, ELastKey lastKey)
{
    if (text == display)
        return std::nullopt;
    const int p = selStart;
    switch (lastKey) {
    case ELastKey::Backspace:
        // The edit has already removed the character, so the caret stands at its index. A removed
        // literal comes back as itself.
        Restore(mask, prompt, display, p);
        return NextCaretPos(mask, p, true);
    case ELastKey::Delete:
        Restore(mask, prompt, display, p);
        return NextCaretPos(mask, p + 1, false);
    case ELastKey::Other: break;
    }
    if (p <= 0 || p > text.size())
        return std::nullopt;
    // The typed character is the one just before the caret. With "2024-__-__" and a 0 typed at 5,
    // the text is one longer and p is 6, so index 5 takes the 0 and the display becomes
    // "2024-0_-__". A refused character leaves the display alone, but a caret is still returned so
    // that the text is replaced.
    if (const std::optional<QChar> stored = AcceptChar(mask, p - 1, text.at(p - 1))) {
        while (display.size() < p)
            display += prompt;
        display[p - 1] = *stored;
    }
    return NextCaretPos(mask, p, false);
}

} // namespace maskedit
