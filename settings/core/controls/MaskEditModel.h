#pragma once

// The masked edit's rules apart from its window. A mask is a fixed template:
// '#' takes a digit, '?' a letter, anything else is a literal that stays in
// place; free places show the prompt until something is typed there. After
// the edit has applied a keystroke, the post-edit text, the caret (the
// selection start) and the last key decide what the control shows and where
// the caret goes.

#include <QChar>
#include <QString>

#include <optional>

namespace maskedit {

bool IsLiteral(const QString& mask, int position);
// Every literal as itself, every free place as the prompt.
QString BuildDisplay(const QString& mask, QChar prompt);
// The free places filled in order from `text` (any character), the prompt
// beyond its end, the literals from the mask; what is left of the text is
// ignored.
QString FillText(const QString& mask, QChar prompt, const QString& text);
// What a typed character stores at a position: a digit on '#', a letter on
// '?', the literal itself on a literal (the typed character is swallowed);
// nothing beyond the mask or for a character the place does not take.
std::optional<QChar> AcceptChar(const QString& mask, int position, QChar ch);
// Where the caret goes: to the left, back over the literals just before the
// position (0 when only literals precede); to the right, forward over
// literals to the first free place, or the mask's length.
int NextCaretPos(const QString& mask, int position, bool left);

enum class ELastKey { Other, Backspace, Delete };
// Rebuilds the display after an edit: `text` is the edit's text after the
// keystroke and `selStart` its selection start. Returns the caret to set
// (the display then replaces the text), or nothing when the text already is
// the display (the control's own update) or a typed character left no
// place before the caret.
std::optional<int> ApplyUpdate(const QString& mask, QChar prompt, QString& display, const QString& text,
                               int selStart, ELastKey lastKey);

} // namespace maskedit
