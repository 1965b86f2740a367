/*
 * Wraps one Qt editor, single-line or multi-line, in a bordered widget and turns its changes into
 * Windows edit notifications. Create must come first, because the inner editor does not exist
 * until then. Each change reaches OnTextChanged, which runs the field's rules through Corrected,
 * writes a corrected text back, and sends EN_CHANGE only for the text that stands. Writing back
 * re-enters OnTextChanged, so m_bCorrecting tells the two passes apart. Handlers may delete the
 * edit while it is reporting, which is why QPointer guards surround those calls.
 */
#include "SkinEdit.h"

#include "Gdi.h"
#include "SkinDefs.h"
#include "SkinMessageBox.h"
#include "SkinWindowBase.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QValidator>

#include <algorithm>
#include <cstdio>

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Digits 0 to 9 only (ES_NUMBER; a minus sign first when a number field's
// range holds negatives) and a byte limit in the system's code page.
class CEditValidator : public QValidator {
public:
    CEditValidator(QObject* parent, bool number, int limit) : QValidator(parent), m_bNumber(number), m_nLimit(limit) {}
    // Invalid makes QLineEdit refuse the keystroke or paste and keep the old text. Intermediate is
    // not used, so an unfinished entry such as an empty field or a lone minus sign passes here and
    // is judged later by GetNumber.
    State validate(QString& input, int&) const override
    {
        if (m_bNumber) {
            for (qsizetype i = 0; i < input.size(); ++i)
                if (!IsDigit(input.at(i)) && !(m_bMinus && i == 0 && input.at(i) == u'-'))
                    return Invalid;
        }
        if (m_nLimit > 0 && static_cast<int>(gdi::ToAnsi(input).size()) > m_nLimit)
            return Invalid;
        return Acceptable;
    }
    bool m_bNumber;
    bool m_bMinus = false;
    int m_nLimit;
};

int AnsiBytes(const QString& text)
{
    return static_cast<int>(gdi::ToAnsi(text).size());
}

// The whole text as a number: an optional minus sign, then digits. Far
// beyond any range it stops growing rather than wrap.
bool ParseWhole(const QString& text, long long& value)
{
    // An empty text or a lone minus sign fails before value is written; a text with a stray
    // character fails after value has been changed, so callers must not use value on failure.
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    if (i >= text.size())
        return false;
    value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text.at(i)))
            return false;
        // The cap of 10^17 leaves room for one more step: 10^17 * 10 + 9 still fits a long long,
        // so a digit string of any length cannot overflow.
        value = std::min(value * 10 + (text.at(i).unicode() - u'0'), 100000000000000000LL);
    }
    if (text.startsWith(u'-'))
        value = -value;
    return true;
}

// The longest prefix of `text` that fits `limit` bytes without splitting a
// character.
QString CutToBytes(const QString& text, int limit)
{
    if (limit <= 0)
        return text;
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one step of two units, so a cut cannot leave half a
        // character behind.
        const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, step);
        const int bytes = static_cast<int>(gdi::ToAnsi(piece).size());
        // Stops at the first character that does not fit, even if a narrower one follows, so the
        // result stays a true prefix.
        if (used + bytes > limit)
            break;
        out += piece;
        used += bytes;
        i += step;
    }
    return out;
}

} // namespace

CSkinEdit::CSkinEdit(QWidget* parent) : QWidget(parent) {}

CSkinEdit::~CSkinEdit() = default;

win::BOOL CSkinEdit::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id)
{
    // A second Create fails here, because the inner editor of the first one is still in place.
    if (!parent || !rect || Inner())
        return win::FALSE;
    m_dwStyle = style | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));

    if (style & ES_MULTILINE) {
        m_pText = new QPlainTextEdit(this);
        m_pText->setFrameShape(QFrame::NoFrame);
        m_pText->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        m_pText->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        m_pText->setLineWrapMode((style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        m_pText->setReadOnly((style & ES_READONLY) != 0);
        connect(m_pText, &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });
    } else {
        m_pLine = new QLineEdit(this);
        m_pLine->setFrame(false);
        m_pLine->setTextMargins(2, 0, 2, 0);
        if (style & ES_PASSWORD)
            m_pLine->setEchoMode(QLineEdit::Password);
        m_pLine->setReadOnly((style & ES_READONLY) != 0);
        if (style & ES_CENTER)
            m_pLine->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        else if (style & ES_RIGHT)
            m_pLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The validator is attached even without ES_NUMBER and with no limit, because SetLimitText
        // and SetNumberRange look it up later and change it in place.
        m_pLine->setValidator(new CEditValidator(m_pLine, (style & ES_NUMBER) != 0, 0));
        connect(m_pLine, &QLineEdit::textChanged, this, [this] {
            // OnUpdate is a subclass hook that may set the text again; the pointer check covers
            // the case where the edit is destroyed during it.
            QPointer<CSkinEdit> self(this);
            OnUpdate();
            if (self)
                OnTextChanged();
        });
        if (style & (ES_UPPERCASE | ES_LOWERCASE)) {
            // textEdited fires for the user's edits but not for setText, so the call below does
            // not come back here, and a text set by the program keeps its case. If both case
            // styles are given, upper case wins.
            connect(m_pLine, &QLineEdit::textEdited, this, [this, style](const QString& text) {
                const QString cased = (style & ES_UPPERCASE) ? text.toUpper() : text.toLower();
                if (cased != text) {
                    // setText moves the caret to the end, so its position is saved first;
                    // otherwise typing in the middle of a word would jump.
                    const int pos = m_pLine->cursorPosition();
                    m_pLine->setText(cased);
                    m_pLine->setCursorPosition(pos);
                }
            });
        }
    }
    Inner()->installEventFilter(this);
    setFocusProxy(Inner());
    ApplyColours();
    // The geometry was set before the inner editor existed, so the editor is fitted by hand here.
    // The handler ignores its argument, which makes null acceptable.
    resizeEvent(nullptr);
    show();
    return win::TRUE;
}

QWidget* CSkinEdit::Inner() const
{
    if (m_pLine)
        return m_pLine;
    return m_pText;
}

void CSkinEdit::SetFont(const QFont* font, win::BOOL redraw)
{
    if (!font)
        return;
    setFont(*font);
    if (redraw)
        update();
}

void CSkinEdit::SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw)
{
    if (!lf)
        return;
    m_fontOwn = gdi::FontFromLogFont(*lf);
    SetFont(&m_fontOwn, redraw);
}

void CSkinEdit::SetTextColor(win::COLORREF colour)
{
    m_crText = colour;
    ApplyColours();
}

void CSkinEdit::SetBackColor(win::COLORREF colour)
{
    m_crBack = colour;
    ApplyColours();
}

void CSkinEdit::ApplyColours()
{
    QWidget* inner = Inner();
    // Colours set before Create stay in the members and take effect when Create calls this method.
    if (!inner)
        return;
    // Own colours while enabled; the system's when disabled.
    QPalette palette = inner->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, gdi::ToQColor(m_crBack));
        palette.setColor(group, QPalette::Text, gdi::ToQColor(m_crText));
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
    palette.setColor(QPalette::Disabled, QPalette::Text, gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_GRAYTEXT)));
    inner->setPalette(palette);
    inner->setAutoFillBackground(true);
    update();
}

void CSkinEdit::SetWindowText(const char* text)
{
    QString value = gdi::FromAnsi(text);
    if (m_pLine) {
        // setText bypasses the validator, so the byte limit has to be applied here by hand.
        m_pLine->setText(CutToBytes(value, m_nLimit));
        // A text set by the program shows from its first character, as the
        // system's edit puts its caret there; one the user is typing in
        // keeps the caret where the typing goes on.
        if (!m_pLine->hasFocus())
            m_pLine->setCursorPosition(0);
    } else if (m_pText) {
        m_pText->setPlainText(value);
    }
}

std::string CSkinEdit::GetWindowText() const
{
    if (m_pLine)
        return gdi::ToAnsi(m_pLine->text());
    if (m_pText)
        return gdi::ToAnsi(m_pText->toPlainText());
    return std::string();
}

void CSkinEdit::SetLimitText(int bytes)
{
    m_nLimit = bytes > 0 ? bytes : 0;
    if (m_pLine) {
        // QLineEdit hands out its validator as const, hence the cast. The new limit governs later
        // edits; a text already in the field is not cut here.
        if (auto* validator = const_cast<CEditValidator*>(dynamic_cast<const CEditValidator*>(m_pLine->validator())))
            validator->m_nLimit = m_nLimit;
    }
}

void CSkinEdit::SetFieldLimit(int bytes, int textId)
{
    m_nFieldLimit = bytes > 0 ? bytes : 0;
    m_nCutTextId = textId;
}

void CSkinEdit::SetOneLine(bool oneLine)
{
    m_bOneLine = oneLine;
}

void CSkinEdit::SetNumberRange(long long minimum, long long maximum)
{
    m_bRange = true;
    // The ends may come in either order. The range is not applied to the present text; that
    // happens at the next change.
    m_nRangeMin = std::min(minimum, maximum);
    m_nRangeMax = std::max(minimum, maximum);
    if (m_pLine) {
        // Only the single-line editor has a validator to refuse keys. In a multi-line one the
        // range works through Corrected alone, which leaves a text that is not a number as it is.
        if (auto* validator = const_cast<CEditValidator*>(dynamic_cast<const CEditValidator*>(m_pLine->validator()))) {
            validator->m_bNumber = true;
            validator->m_bMinus = m_nRangeMin < 0;
        }
    }
}

bool CSkinEdit::GetNumber(long long& value) const
{
    const QString text = InnerText();
    // An empty field counts as 0 but must still lie in the range: with 5 to 10 it yields false.
    if (text.isEmpty())
        value = 0;
    else if (!ParseWhole(text, value))
        return false;
    return !m_bRange || (value >= m_nRangeMin && value <= m_nRangeMax);
}

QString CSkinEdit::InnerText() const
{
    if (m_pLine)
        return m_pLine->text();
    if (m_pText)
        return m_pText->toPlainText();
    return QString();
}

int CSkinEdit::InnerCaret() const
{
    if (m_pLine)
        return static_cast<int>(m_pLine->cursorPosition());
    if (m_pText)
        return m_pText->textCursor().position();
    return 0;
}

void CSkinEdit::SetInnerText(const QString& text, int caret)
{
    if (m_pLine) {
        // setText and setPlainText raise textChanged at once, so OnTextChanged runs inside this
        // call, before the caret is placed.
        m_pLine->setText(text);
        m_pLine->setCursorPosition(caret);
    } else if (m_pText) {
        m_pText->setPlainText(text);
        QTextCursor cursor = m_pText->textCursor();
        cursor.setPosition(std::clamp(caret, 0, static_cast<int>(text.size())));
        m_pText->setTextCursor(cursor);
    }
}

QString CSkinEdit::Corrected(const QString& text, int& caret, ENotice& notice) const
{
    QString out = text;
    // The rules run in a fixed order: line breaks, range, byte limit. Each works on the result of
    // the one before, and the last one to change the text decides the notice.
    if (m_bOneLine) {
        QString joined = out;
        // Pairs go first so that a CR LF becomes one blank instead of two.
        joined.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        for (QChar breakChar : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
            joined.replace(breakChar, u' ');
        if (joined != out) {
            // Only CR LF pairs shorten the text, by one unit each: in "a\r\nb" a caret at the end
            // moves from 4 to 3.
            caret -= static_cast<int>(out.size() - joined.size());
            out = joined;
            notice = ENotice::OneLine;
        }
    }
    long long value = 0;
    if (m_bRange && ParseWhole(out, value)) {
        // Digits typed on only make a number larger: one above the range, or
        // below a range that holds 0, can never become right.
        long long nearest = value;
        // With a range of 10 to 500, 600 becomes 500, but 3 is left alone because it may grow into
        // 35. With -5 to 5, -9 becomes -5. A number within the range keeps its spelling, leading
        // zeros included.
        if (value > m_nRangeMax)
            nearest = m_nRangeMax;
        else if (value < m_nRangeMin && m_nRangeMin <= 0)
            nearest = m_nRangeMin;
        if (nearest != value) {
            out = QString::number(nearest);
            caret = static_cast<int>(out.size());
            notice = ENotice::Range;
        }
    }
    if (m_nFieldLimit > 0 && AnsiBytes(out) > m_nFieldLimit) {
        // Keep what was there and cut what was just typed or pasted: the part
        // between the head and the tail the texts before and after share.
        const QString& before = m_strReported;
        // Example with limit 5 and one-byte characters: "abcd" becomes "abXYcd" by a paste. Head
        // is 2 and tail is 2, which leaves room for 1 byte, so the result is "abXcd" with the
        // caret at 3.
        qsizetype head = 0;
        while (head < before.size() && head < out.size() && before.at(head) == out.at(head))
            ++head;
        qsizetype tail = 0;
        // The tail may not reach into the head, or repeated characters would be counted twice:
        // from "aa" to "aaa" the head is 2 and the tail must stay 0.
        while (tail < before.size() - head && tail < out.size() - head &&
               before.at(before.size() - 1 - tail) == out.at(out.size() - 1 - tail))
            ++tail;
        // Two different characters can share half of a surrogate pair. Moving the boundary back
        // puts the whole character into the entered part.
        if (head > 0 && out.at(head - 1).isHighSurrogate())
            --head;
        if (tail > 0 && out.at(out.size() - tail).isLowSurrogate())
            --tail;
        const QString prefix = out.left(head);
        const QString suffix = out.right(tail);
        const int room = m_nFieldLimit - AnsiBytes(prefix) - AnsiBytes(suffix);
        // The kept parts alone can exceed the limit, for instance when a longer text was reported
        // before the limit was set. Then the text is simply cut from its end.
        if (room < 0) {
            out = CutToBytes(out, m_nFieldLimit);
            caret = static_cast<int>(out.size());
        } else {
            // (CutToBytes takes 0 for no limit: no room is no text.)
            const QString entered = room > 0 ? CutToBytes(out.mid(head, out.size() - head - tail), room) : QString();
            out = prefix + entered + suffix;
            caret = static_cast<int>(head + entered.size());
        }
        notice = ENotice::Cut;
    }
    caret = std::clamp(caret, 0, static_cast<int>(out.size()));
    return out;
}

void CSkinEdit::OnTextChanged()
{
    const QString text = InnerText();
    // In the nested pass, started by SetInnerText below, the rules are skipped and the corrected
    // text goes straight to the report.
    if (!m_bCorrecting) {
        int caret = InnerCaret();
        ENotice notice = ENotice::None;
        const QString corrected = Corrected(text, caret, notice);
        if (corrected != text) {
            // Setting the corrected text reports it with EN_CHANGE; the text
            // that broke the rules is never reported, so no handler stores it.
            QPointer<CSkinEdit> self(this);
            // Must be set before the text is written, since that call re-enters this method. By
            // the time it returns, EN_CHANGE has been sent for the corrected text, so this outer
            // pass returns without reporting again.
            m_bCorrecting = true;
            SetInnerText(corrected, caret);
            if (!self)
                return;
            m_bCorrecting = false;
            // Keys typed on against the same limit are not told again.
            if (!m_bTold)
                Tell(notice);
            m_bTold = true;
            return;
        }
        // A text that passes the rules unchanged ends the silence, so the next breach is told
        // again.
        m_bTold = false;
    }
    // Stored before the report, so that a handler which sets the text again has its change
    // compared with this one. Nothing touches the members after SendCommand, as a handler may have
    // deleted the edit.
    m_strReported = text;
    SendCommand(EN_CHANGE);
}

void CSkinEdit::Tell(ENotice notice)
{
    QWidget* owner = window();
    char text[256];
    switch (notice) {
    case ENotice::Cut: SkinMessageBoxNumber(m_nCutTextId, m_nFieldLimit, win::MB_OK, nullptr, owner); break;
    case ENotice::Range: {
        long long value = 0;
        // Reads the number back from the editor, so the message names the value now shown, not the
        // one that was typed.
        ParseWhole(InnerText(), value);
        std::snprintf(text, sizeof text, kMsgRangeSet, m_nRangeMin, m_nRangeMax, value);
        ShowMessageBox(owner, text, win::MB_OK | win::MB_ICONEXCLAMATION);
        break;
    }
    case ENotice::OneLine: ShowMessageBox(owner, kMsgOneLine, win::MB_OK | win::MB_ICONEXCLAMATION); break;
    case ENotice::None: break;
    }
}

bool CheckNumberFields(QWidget* window)
{
    if (!window)
        return true;
    // The search covers nested children too. Fields without a range and disabled ones are passed
    // over, and the loop ends at the first bad field, so the user sees one message at a time.
    for (CSkinEdit* edit : window->findChildren<CSkinEdit*>()) {
        long long value = 0;
        if (!edit->HasNumberRange() || !edit->isEnabled() || edit->GetNumber(value))
            continue;
        char text[160];
        std::snprintf(text, sizeof text, CSkinEdit::kMsgRange, edit->GetRangeMin(), edit->GetRangeMax());
        ShowMessageBox(window, text, win::MB_OK | win::MB_ICONEXCLAMATION);
        // The focus proxy set in Create passes the focus to the inner editor; with the text
        // selected, the next key replaces the wrong number.
        edit->setFocus();
        if (QLineEdit* line = edit->LineEdit())
            line->selectAll();
        return false;
    }
    return true;
}

void CSkinEdit::SetReadOnly(win::BOOL readOnly)
{
    if (readOnly)
        m_dwStyle |= ES_READONLY;
    else
        m_dwStyle &= ~ES_READONLY;
    if (m_pLine)
        m_pLine->setReadOnly(readOnly != 0);
    if (m_pText)
        m_pText->setReadOnly(readOnly != 0);
}

void CSkinEdit::SetSel(int start, int end)
{
    if (!m_pLine)
        return;
    const int length = static_cast<int>(m_pLine->text().size());
    // A negative start clears the selection and a negative end means the end of the text. With 5
    // characters, (0, -1) selects all and (2, 99) selects the last 3.
    if (start < 0) {
        m_pLine->deselect();
        return;
    }
    if (end < 0 || end > length)
        end = length;
    start = std::min(start, length);
    m_pLine->setSelection(start, end - start);
}

void CSkinEdit::ReplaceSel(const char* text)
{
    // Unlike setText, insert replaces the selection and is checked by the validator, so an
    // insertion that breaks the byte limit or digit rule is refused.
    if (m_pLine)
        m_pLine->insert(gdi::FromAnsi(text));
    else if (m_pText)
        m_pText->insertPlainText(gdi::FromAnsi(text));
}

bool CSkinEdit::OnKeyPress(QKeyEvent*)
{
    return false;
}

void CSkinEdit::SendCommand(int code)
{
    // The id is read first and the signal goes out before the window is told. A slot may delete
    // the edit, and the window lookup needs it alive.
    const int id = GetDlgCtrlID(this);
    QPointer<CSkinEdit> self(this);
    emit Command(id, code);
    if (!self)
        return;
    if (CSkinWindowBase* window = CSkinWindowBase::ParentOf(this))
        window->OnCommand(id, code);
}

bool CSkinEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Keys and focus go to the inner editor, not to this widget, so they are caught here. Only a
    // key that OnKeyPress claims is swallowed; focus events are reported and still reach the
    // editor.
    if (watched == Inner()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (OnKeyPress(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusIn: SendCommand(EN_SETFOCUS); break;
        case QEvent::FocusOut: SendCommand(EN_KILLFOCUS); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSkinEdit::changeEvent(QEvent* event)
{
    // The border colour depends on the enabled state, so a change needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void CSkinEdit::resizeEvent(QResizeEvent*)
{
    // The one-pixel inset keeps the child from covering the border that paintEvent draws.
    if (QWidget* inner = Inner())
        inner->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void CSkinEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(isEnabled() ? QColor(0x1E, 0x2A, 0x36) : QColor(0x8A, 0x94, 0x9E));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is shrunk
    // to keep the right and bottom lines inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
