#pragma once

// The rules of the numeric edit and its spin, apart from the windows: how a
// value is written, where a typed digit may go, what a step gives, and where
// the spin's parts lie.

#include "WinTypes.h"

#include <string>

namespace numedit {

// The value written with "%0.<d>f" after adding 0.5 / 10^(d + 1) in double
// precision: 2.44 with 0 decimals is "2", 1.005f with 2 decimals "1.01".
// Decimals outside 0..20 are taken as the nearest of the two.
std::string FormatValue(float value, int decimals);

// Whether a character may go in at the caret (index p) of `text`, with m the
// first '-' and d the last '.' (-1 when none) and L the length: never at or
// before the minus sign; without a '.' only within the last `decimals`
// places; with one when L - p >= d, else not when p - d > decimals, else when
// L - d <= decimals.
bool CanInsertAtCaret(const std::string& text, int caret, int decimals);

// What WM_CHAR does with a character.
enum class EChar { Digit, Backspace, Dot, Minus, Plus, Other };
EChar ClassifyChar(char ch);

// atoi: leading blanks, a sign and digits; 0 when there are none. Values past
// the int range stop at its ends.
int AtoI(const std::string& text);
// atof of the text (0 when it holds no number).
float AtoF(const std::string& text);
// A digit is taken when atoi(text followed by the digit) lies in the range
// and the caret allows it.
bool AcceptDigit(const std::string& text, int caret, char digit, float minimum, float maximum, int decimals);

// One spin step: value - delta * step in single precision, and whether it
// stays inside the range (only then is it written; the owner is told
// either way).
struct tagSTEP {
    float fValue;
    bool bApply;
};
tagSTEP Step(float value, int delta, float step, float minimum, float maximum);

// The up-down position the spin hands back: reset to 500 unless it lies
// strictly between delta and 1000 - delta, so the arrows never reach the
// up-down control's own limits.
int UpDownPos(int pos, int delta);

// The spin's halves and arrows from its client rectangle, with
// half = bottom / 2 and mid = left + (right - left) / 2.
struct tagSPINGEOMETRY {
    win::RECT rcUp;
    win::RECT rcDown;
    win::POINT ptUp[3];
    win::POINT ptDown[3];
};
tagSPINGEOMETRY SpinGeometry(const win::RECT& client);

// The container's layout for a size: the edit at (0, 0, cx - 16, cy) and the
// spin in the 16-pixel strip at cx - 16; below 30 pixels the edit takes all
// and the spin has no width.
struct tagSPINLAYOUT {
    win::RECT rcEdit;
    win::RECT rcSpin;
};
tagSPINLAYOUT SpinEditLayout(int cx, int cy);

} // namespace numedit
