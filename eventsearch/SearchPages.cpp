/*
 * Builds the two search pages by hand-placed child widgets and turns button clicks and list
 * choices into calls of a notify function. The motion page keeps its sensitivity as a number that
 * slider and edit both update. The text page holds a field list whose kinds decide which value
 * edits are open, and OnSearch freezes times, camera and condition into members before it
 * notifies, so the receiver can read them back through the getters. Notifications are dropped
 * until SetNotify has been called.
 */
#include "SearchPages.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimeEdit>

#include <algorithm>
#include <cstdio>

namespace {

// The timer's identifier, not its interval; the interval is the second argument of SetTimer.
constexpr win::UINT kFieldTimer = 1000;

QLabel* Label(QWidget* parent, const char* text, int x, int y, int w = 90)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(x, y, w, 22);
    return label;
}

QTimeEdit* TimePicker(QWidget* parent, int x, int y, int hour, int minute, int second)
{
    auto* edit = new QTimeEdit(parent);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setTime(QTime(hour, minute, second));
    edit->setGeometry(x, y, 120, 24);
    return edit;
}

// camera counts from 0, so 4 selects "CAM 05". A value outside 0 to 31 leaves the list with no
// selection, and currentIndex() is then -1.
QComboBox* CameraCombo(QWidget* parent, int x, int y, int camera)
{
    auto* combo = new QComboBox(parent);
    // 32 cameras drop as a list of a few rows, not as a menu of all of them
    // taller than the window.
    combo->setMaxVisibleItems(12);
    // Styles that open the list as a menu ignore setMaxVisibleItems; this property makes them use
    // a scrolling list.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    for (int i = 1; i <= 32; ++i) {
        char text[16];
        std::snprintf(text, sizeof(text), "CAM %02d", i);
        combo->addItem(QString::fromLatin1(text));
    }
    combo->setCurrentIndex(camera >= 0 && camera < 32 ? camera : -1);
    combo->setGeometry(x, y, 120, 24);
    return combo;
}

void TimeOf(const QTimeEdit* edit, int& hour, int& minute, int& second)
{
    const QTime t = edit->time();
    hour = t.hour();
    minute = t.minute();
    second = t.second();
}

// Keeps a value edit within its byte room, cut on a character boundary.
void LimitBytes(QLineEdit* edit, std::size_t limit)
{
    // The limit counts UTF-8 bytes, which QLineEdit's own maximum length does not. setText raises
    // textChanged again, and that nested call returns at the size check once the cut text fits.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, limit](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        if (static_cast<std::size_t>(bytes.size()) <= limit)
            return;
        const std::string cut = CutUtf8(bytes.toStdString(), limit);
        edit->setText(QString::fromUtf8(cut.c_str()));
    });
}

} // namespace

// ---- Motion ----------------------------------------------------------------

CMotionSearchPage::CMotionSearchPage(int camera, const win::SYSTEMTIME& start, QWidget* parent)
    : QWidget(parent), m_start(start)
{
    resize(EVENT_PAGE_WIDTH, EVENT_PAGE_HEIGHT);
    Label(this, "From :", 10, 10);
    m_pFrom = TimePicker(this, 110, 10, start.wHour, start.wMinute, start.wSecond);
    Label(this, "To :", 10, 42);
    // The default range runs to the end of the starting hour: a start of 14:05:30 gives 14:05:30
    // to 14:59:59.
    m_pTo = TimePicker(this, 110, 42, start.wHour, 59, 59);
    Label(this, "Camera :", 10, 74);
    m_pCamera = CameraCombo(this, 110, 74, camera);
    Label(this, "Sensitivity :", 10, 106);
    m_pSensEdit = new QLineEdit(this);
    // The validator still lets the field be empty while the user types, so OnSensitivityEdit
    // checks the value again.
    m_pSensEdit->setValidator(new QIntValidator(0, 99, m_pSensEdit));
    m_pSensEdit->setGeometry(110, 106, 40, 24);
    m_pSensSlider = new QSlider(Qt::Horizontal, this);
    m_pSensSlider->setRange(0, 99);
    m_pSensSlider->setValue(80);
    m_pSensSlider->setGeometry(160, 106, 190, 24);
    // The rate is kept (and sent) but not offered to the user.
    auto* rateLabel = Label(this, "Rate :", 10, 138);
    m_pRateEdit = new QLineEdit(this);
    m_pRateEdit->setGeometry(110, 138, 40, 24);
    m_pRateSlider = new QSlider(Qt::Horizontal, this);
    m_pRateSlider->setRange(0, 99);
    m_pRateSlider->setValue(80);
    m_pRateSlider->setGeometry(160, 138, 190, 24);
    rateLabel->hide();
    m_pRateEdit->hide();
    m_pRateSlider->hide();
    m_pSensEdit->setText(QStringLiteral("80"));
    m_pRateEdit->setText(QStringLiteral("80"));

    m_pSearch = new QPushButton(QStringLiteral("Search"), this);
    m_pSearch->setGeometry(10, 190, 100, 28);
    m_pStop = new QPushButton(QStringLiteral("Stop"), this);
    m_pStop->setGeometry(130, 190, 100, 28);
    m_pClear = new QPushButton(QStringLiteral("Clear Area"), this);
    m_pClear->setGeometry(250, 190, 100, 28);

    // Connected only after the initial values are set, so the set-up does not run the handlers.
    // The starting 80 therefore has to match the defaults of m_nSensitivity and m_nRate.
    connect(m_pSensSlider, &QSlider::valueChanged, this, [this] { OnSliders(); });
    connect(m_pRateSlider, &QSlider::valueChanged, this, [this] { OnSliders(); });
    connect(m_pSensEdit, &QLineEdit::textChanged, this, [this] { OnSensitivityEdit(); });
    connect(m_pSearch, &QPushButton::clicked, this, [this] {
        // The buttons change before the notification, so a receiver that calls EnableSearch(true)
        // during the call has the last word. The last argument is 1 for start and 0 for stop.
        EnableSearch(false);
        if (m_notify)
            m_notify(WM_EVENT_MOTION_SEARCH, 0, 1);
    });
    connect(m_pStop, &QPushButton::clicked, this, [this] {
        EnableSearch(true);
        if (m_notify)
            m_notify(WM_EVENT_MOTION_SEARCH, 0, 0);
    });
    connect(m_pClear, &QPushButton::clicked, this, [this] {
        if (m_notify)
            m_notify(WM_AREA_CLEAR, 0, 0);
    });
}

// Serves both sliders and rereads both, whichever one moved.
void CMotionSearchPage::OnSliders()
{
    m_nSensitivity = m_pSensSlider->value();
    m_nRate = m_pRateSlider->value();
    // Without the block, setText would run OnSensitivityEdit, which would set the slider again.
    // The rate edit has no handler and needs no block.
    const QSignalBlocker block(m_pSensEdit);
    m_pSensEdit->setText(QString::number(m_nSensitivity));
    m_pRateEdit->setText(QString::number(m_nRate));
}

void CMotionSearchPage::OnSensitivityEdit()
{
    bool ok = false;
    const int value = m_pSensEdit->text().toInt(&ok);
    // Empty or out-of-range text leaves the last good value in force. Typing "75" passes through 7
    // first, and the slider follows both steps.
    if (!ok || value < 0 || value > 99)
        return;
    m_nSensitivity = value;
    const QSignalBlocker block(m_pSensSlider);
    m_pSensSlider->setValue(value);
}

// Stop is left alone, so it can be pressed in either state.
void CMotionSearchPage::EnableSearch(bool enable)
{
    m_pSearch->setEnabled(enable);
    m_pClear->setEnabled(enable);
}

int CMotionSearchPage::Camera() const
{
    // Zero-based like the constructor's argument, or -1 when nothing is selected.
    return m_pCamera->currentIndex();
}

void CMotionSearchPage::FromTime(int& hour, int& minute, int& second) const
{
    TimeOf(m_pFrom, hour, minute, second);
}

void CMotionSearchPage::ToTime(int& hour, int& minute, int& second) const
{
    TimeOf(m_pTo, hour, minute, second);
}

// ---- Text ------------------------------------------------------------------

CTextSearchPage::CTextSearchPage(int camera, const win::SYSTEMTIME& start, QWidget* parent)
    : QWidget(parent), m_start(start), m_nCamera(camera)
{
    resize(EVENT_PAGE_WIDTH, EVENT_PAGE_HEIGHT);
    Label(this, "From :", 10, 6);
    m_pFrom = TimePicker(this, 110, 6, start.wHour, start.wMinute, start.wSecond);
    Label(this, "To :", 10, 34);
    m_pTo = TimePicker(this, 110, 34, start.wHour, 59, 59);
    Label(this, "Camera :", 10, 62);
    m_pCamera = CameraCombo(this, 110, 62, camera);
    for (int row = 0; row < 3; ++row) {
        const int y = 90 + 28 * row;
        char text[32];
        std::snprintf(text, sizeof(text), "Condition %d :", row + 1);
        Label(this, text, 10, y);
        m_pCond[row] = new QComboBox(this);
        m_pCond[row]->addItem(QStringLiteral("No Select"));
        m_pCond[row]->addItem(QStringLiteral("Full Text Search"));
        // The list is as wide as its longest fixed item needs ("Full Text
        // Search" whole); the two value edits share what is left of the row.
        const int listWidth = std::max(110, m_pCond[row]->sizeHint().width());
        const int listLeft = 102;
        const int editsLeft = listLeft + listWidth + 4;
        // The 16 pixels between the edits hold the "~" label, and 4 stay free at the right. With a
        // list 110 wide, editsLeft is 216 and each edit gets (368 - 4 - 216 - 16) / 2 = 66, so the
        // second ends at 364.
        const int editWidth = (EVENT_PAGE_WIDTH - 4 - editsLeft - 16) / 2;
        m_pCond[row]->setGeometry(listLeft, y, listWidth, 24);
        m_pFirst[row] = new QLineEdit(this);
        m_pFirst[row]->setGeometry(editsLeft, y, editWidth, 24);
        Label(this, "~", editsLeft + editWidth + 2, y, 12);
        m_pSecond[row] = new QLineEdit(this);
        m_pSecond[row]->setGeometry(editsLeft + editWidth + 16, y, editWidth, 24);
        LimitBytes(m_pFirst[row], EVENT_VALUE_LIMIT);
        LimitBytes(m_pSecond[row], EVENT_VALUE_LIMIT);
        // activated fires on a user's choice only, so refilling the list in code does not run the
        // handler; ResetConditions closes the edits itself.
        connect(m_pCond[row], &QComboBox::activated, this, [this, row] { OnConditionChanged(row); });
    }
    m_pSearch = new QPushButton(QStringLiteral("Search"), this);
    m_pSearch->setGeometry(10, 190, 100, 28);
    m_pStop = new QPushButton(QStringLiteral("Stop"), this);
    m_pStop->setGeometry(130, 190, 100, 28);

    // Needs all three rows to exist. It also sets the field kinds to -1, which the handlers rely
    // on before a field list arrives.
    ResetConditions();
    // A newly chosen camera asks for its own field list, which comes back through ApplyFieldList.
    connect(m_pCamera, &QComboBox::activated, this, [this](int index) {
        if (m_notify)
            m_notify(WM_EVENT_POS_FIELDS, index, 0);
    });
    connect(m_pSearch, &QPushButton::clicked, this, [this] { OnSearch(); });
    // Search is not enabled again here; that waits for a call of EnableSearch(true).
    connect(m_pStop, &QPushButton::clicked, this, [this] {
        if (m_notify)
            m_notify(WM_EVENT_TEXT_SEARCH, 0, 0);
    });
    // The first field request waits for a timer because no notify function can be set until the
    // constructor has returned.
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
    m_pTimers->SetTimer(kFieldTimer, 1000);
}

void CTextSearchPage::OnTimer(win::UINT id)
{
    if (id != kFieldTimer)
        return;
    // Killing the timer makes it fire once. The request names the camera given at construction,
    // not the list's current choice.
    m_pTimers->KillTimer(kFieldTimer);
    if (m_notify)
        m_notify(WM_EVENT_POS_FIELDS, m_nCamera, 0);
}

// Sets the item order the other methods count on: 0 is no condition, 1 is full text, and fields
// start at 2.
void CTextSearchPage::ResetConditions()
{
    m_fields = tagFIELDLIST{};
    m_fields.kinds.fill(-1);
    for (int row = 0; row < 3; ++row) {
        m_pFirst[row]->setEnabled(false);
        m_pSecond[row]->setEnabled(false);
        m_pCond[row]->clear();
        m_pCond[row]->addItem(QStringLiteral("No Select"));
        m_pCond[row]->addItem(QStringLiteral("Full Text Search"));
    }
}

void CTextSearchPage::ApplyFieldList(const tagFIELDLIST& list)
{
    ResetConditions();
    // Must follow ResetConditions, which overwrites m_fields.
    m_fields = list;
    for (int row = 0; row < 3; ++row) {
        // A cleared list leaves the boxes without even the fixed items, so their index is -1 and
        // OnSearch passes over them.
        if (list.bCleared) {
            m_pCond[row]->clear();
            continue;
        }
        for (const auto& name : list.names)
            m_pCond[row]->addItem(QString::fromUtf8(name.c_str()));
        m_pCond[row]->setCurrentIndex(0);
    }
}

void CTextSearchPage::OnConditionChanged(int row)
{
    const int item = m_pCond[row]->currentIndex();
    bool first = false, second = false;
    if (item == 1) {
        first = true;
    } else if (item >= 2 && item - 2 < EVENT_FIELD_TABLE) {
        // Two fixed items come before the fields, so item 3 uses kinds[1]. Kind 1 opens the first
        // edit, kind 2 opens both, and other kinds open neither.
        const int kind = m_fields.kinds[static_cast<std::size_t>(item - 2)];
        first = kind == 1 || kind == 2;
        second = kind == 2;
    }
    m_pFirst[row]->setEnabled(first);
    m_pSecond[row]->setEnabled(second);
}

std::string CTextSearchPage::ConditionOf(int row) const
{
    const int item = m_pCond[row]->currentIndex();
    // The kind is -1 for the fixed items, for an empty list and for an item beyond the table.
    const int kind = item >= 2 && item - 2 < EVENT_FIELD_TABLE ? m_fields.kinds[static_cast<std::size_t>(item - 2)] : -1;
    return FormatCondition(item, kind, m_pFirst[row]->text().toStdString(), m_pSecond[row]->text().toStdString());
}

// All rows are checked before anything is stored, so a refused value leaves the previous search's
// times, camera and condition as they were and the Search button enabled.
void CTextSearchPage::OnSearch()
{
    // The condition grammar has no escape: a value holding its separators
    // would turn into conditions nobody asked for.
    for (int row = 0; row < 3; ++row) {
        // Covers both "No Select" (0) and an empty list (-1).
        if (m_pCond[row]->currentIndex() < 1)
            continue;
        if (IsUnsafeConditionValue(m_pFirst[row]->text().toStdString())
            || IsUnsafeConditionValue(m_pSecond[row]->text().toStdString())) {
            char text[128];
            std::snprintf(text, sizeof(text), "Condition %d: a value may not contain '/' or ','.", row + 1);
            if (m_messageBox)
                m_messageBox(text);
            return;
        }
    }
    int h = 0, m = 0, s = 0;
    // The pickers hold only a time of day; the date and the remaining fields come from m_start,
    // which keeps both ends on the same day.
    m_searchFrom = m_start;
    TimeOf(m_pFrom, h, m, s);
    m_searchFrom.wHour = static_cast<win::WORD>(h);
    m_searchFrom.wMinute = static_cast<win::WORD>(m);
    m_searchFrom.wSecond = static_cast<win::WORD>(s);
    m_searchTo = m_start;
    TimeOf(m_pTo, h, m, s);
    m_searchTo.wHour = static_cast<win::WORD>(h);
    m_searchTo.wMinute = static_cast<win::WORD>(m);
    m_searchTo.wSecond = static_cast<win::WORD>(s);
    // Stored before the notification, which carries only the condition's length in bytes; the text
    // itself is read through Condition().
    m_strCondition = JoinConditions(ConditionOf(0), ConditionOf(1), ConditionOf(2));
    m_nSearchCamera = m_pCamera->currentIndex();
    m_pSearch->setEnabled(false);
    if (m_notify)
        m_notify(WM_EVENT_TEXT_SEARCH, static_cast<int>(m_strCondition.size()), 1);
}

void CTextSearchPage::EnableSearch(bool enable)
{
    m_pSearch->setEnabled(enable);
}
