#include "SkinEdit.h"

#include "Gdi.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QValidator>

namespace {

// Digits only (ES_NUMBER) and a byte limit in the system's code page.
class CEditValidator : public QValidator {
public:
    CEditValidator(QObject* parent, bool number, int limit) : QValidator(parent), m_bNumber(number), m_nLimit(limit) {}
    State validate(QString& input, int&) const override
    {
        if (m_bNumber) {
            for (QChar c : input)
                if (!c.isDigit())
                    return Invalid;
        }
        if (m_nLimit > 0 && static_cast<int>(gdi::ToAnsi(input).size()) > m_nLimit)
            return Invalid;
        return Acceptable;
    }
    bool m_bNumber;
    int m_nLimit;
};

// The longest prefix of `text` that fits `limit` bytes without splitting a
// character.
QString CutToBytes(const QString& text, int limit)
{
    if (limit <= 0)
        return text;
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, step);
        const int bytes = static_cast<int>(gdi::ToAnsi(piece).size());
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
        connect(m_pText, &QPlainTextEdit::textChanged, this, [this] { SendCommand(EN_CHANGE); });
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
        m_pLine->setValidator(new CEditValidator(m_pLine, (style & ES_NUMBER) != 0, 0));
        connect(m_pLine, &QLineEdit::textChanged, this, [this] {
            QPointer<CSkinEdit> self(this);
            OnUpdate();
            if (self)
                SendCommand(EN_CHANGE);
        });
        if (style & (ES_UPPERCASE | ES_LOWERCASE)) {
            connect(m_pLine, &QLineEdit::textEdited, this, [this, style](const QString& text) {
                const QString cased = (style & ES_UPPERCASE) ? text.toUpper() : text.toLower();
                if (cased != text) {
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
        if (auto* validator = const_cast<CEditValidator*>(dynamic_cast<const CEditValidator*>(m_pLine->validator())))
            validator->m_nLimit = m_nLimit;
    }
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
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void CSkinEdit::resizeEvent(QResizeEvent*)
{
    if (QWidget* inner = Inner())
        inner->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void CSkinEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(isEnabled() ? QColor(0x1E, 0x2A, 0x36) : QColor(0x8A, 0x94, 0x9E));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
