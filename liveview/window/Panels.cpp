/*
 * Implements the control panels of the main window: speed, display, colour, camera movement and
 * the preset keypad. Each panel builds its buttons from a table of ids and skin items, turns their
 * signals into changes of a plain model, and reports the result through the callbacks in
 * tagPANELHOST; an unset callback is skipped. CLivePanel holds what they share: the background,
 * the skin origin and the maps that find buttons by id and labels by item. Speed and colour
 * buttons repeat on a timer while held and report only at the release, whereas movement buttons
 * report both press and release.
 */
#include "window/Panels.h"

#include "Gdi.h"
#include "Vinchar.h"

#include <QPainter>

#include <algorithm>

namespace {

// The timer period for a held speed or colour button; the first step comes at the press itself,
// without waiting for it.
constexpr int kHoldPeriodMs = 200;

// Caption buttons and their bits.
constexpr struct {
    int id;
    // Rows follow the bits, not the captions: C6 has 0x04 and C3 has 0x08. The combined word goes
    // to the host, so a row must keep its bit when the buttons are rearranged.
    int bit;
    int item;
    int tip;
    const char* caption;
} kCaptions[] = {{1028, 0x01, 179, 55, "C1"}, {1029, 0x02, 180, 56, "C2"}, {1036, 0x04, 185, 1365, "C6"},
                 {1030, 0x08, 181, 57, "C3"}, {1031, 0x10, 182, 58, "C4"}, {1032, 0x20, 183, 59, "C5"}};

} // namespace

// The index needs no check because StepSize clamps it to 0..3.
std::string CSpeedModel::SizeText() const
{
    static const char* const kTexts[4] = {"*", "1/2", "1/4", "1/8"};
    return kTexts[m_nSize];
}

// The last rate starts at 255, outside 0..9, so the first release always reports. Later, a button
// held for ten steps wraps round to the same rate and reports nothing.
bool CSpeedModel::ReleaseRate()
{
    if (m_nRate == m_nLastRate)
        return false;
    m_nLastRate = m_nRate;
    return true;
}

// Pressing R- at step 3 leaves the size at 3, so its release reports nothing once 3 has been sent.
bool CSpeedModel::ReleaseSize()
{
    if (m_nSize == m_nLastSize)
        return false;
    m_nLastSize = m_nSize;
    return true;
}

// Returns the whole word, since the host gets all captions at once: clearing 0x04 in 0x05 gives
// 0x01.
int CDisplayModel::SetCaptionBit(int bit, bool on)
{
    m_nCaption = on ? (m_nCaption | bit) : (m_nCaption & ~bit);
    return m_nCaption;
}

// SetSwitching takes any value, so the interval may be off the 1000 grid: 1500 goes to 1000 by the
// clamp, and the next call returns false.
bool CDisplayModel::Faster()
{
    if (m_nSwitching <= 1000)
        return false;
    m_nSwitching = std::max(1000, m_nSwitching - 1000);
    return true;
}

// The test against 29999 still lets 29500 move up, and the clamp stops it at 30000. At 30000 or
// above the interval is left alone.
bool CDisplayModel::Slower()
{
    if (m_nSwitching > 29999)
        return false;
    m_nSwitching = std::min(30000, m_nSwitching + 1000);
    return true;
}

// The background item's rectangle places the panel in its parent, and its corner is kept as the
// origin for children and painting. Panels start hidden.
CLivePanel::CLivePanel(QWidget* parent, int backgroundItem) : QWidget(parent), m_nBackground(backgroundItem)
{
    win::RECT rect{};
    Vinchar_GetItemRect(backgroundItem, &rect, VINCHAR_SET_MAIN);
    setGeometry(gdi::ToQRect(rect));
    m_origin = QPoint(rect.left, rect.top);
    setObjectName(QStringLiteral("panel%1").arg(backgroundItem));
    hide();
}

CLiveSkinButton* CLivePanel::AddButton(int id, const char* caption, ELiveButtonKind kind, int item, int tip)
{
    auto* button = new CLiveSkinButton(this, id, caption, kind);
    button->SetItem(item, tip, m_origin);
    // The map only finds the button; the panel owns it as its Qt parent. Ids must be unique within
    // a panel, or the later button replaces the earlier one here.
    m_buttons[id] = button;
    return button;
}

CLiveSkinLabel* CLivePanel::AddLabel(int item)
{
    auto* label = new CLiveSkinLabel(this, item, m_origin);
    m_labels[item] = label;
    return label;
}

CLiveSkinButton* CLivePanel::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CLiveSkinLabel* CLivePanel::Label(int item) const
{
    const auto it = m_labels.find(item);
    return it == m_labels.end() ? nullptr : it->second;
}

void CLivePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Moves skin coordinates to the panel's corner, for the item as well as for the plain fill
    // used when it cannot be drawn.
    painter.translate(-m_origin);
    if (!Vinchar_DrawItem(m_nBackground, &painter, 0, VINCHAR_SET_MAIN))
        painter.fillRect(QRect(m_origin, size()), QColor(0x14, 0x1B, 0x23));
}

CSpeedPanel::CSpeedPanel(QWidget* parent, tagPANELHOST host) : CLivePanel(parent, 131), m_host(std::move(host))
{
    const struct {
        int id, item, tip;
        const char* caption;
    } buttons[] = {{1004, 123, 179, "C+"}, {1005, 124, 180, "C-"}, {1006, 126, 191, "R+"}, {1007, 127, 192, "R-"}};
    for (const auto& b : buttons) {
        CLiveSkinButton* button = AddButton(b.id, b.caption, LIVE_BUTTON_PUSH, b.item, b.tip);
        // Copied so that the lambdas hold the id by value; the loop variable is gone when the
        // signals arrive.
        const int id = b.id;
        connect(button, &QAbstractButton::pressed, this, [this, id] { Press(id); });
        connect(button, &QAbstractButton::released, this, [this, id] { Release(id); });
    }
    AddLabel(125);
    AddLabel(128);
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
    ShowSteps();
}

// The size buttons look reversed because a smaller step is a larger picture: R+ passes -1 and R-
// passes 1.
void CSpeedPanel::Step(int id)
{
    switch (id) {
    case 1004: m_model.StepRate(1); break;
    case 1005: m_model.StepRate(-1); break;
    case 1006: m_model.StepSize(-1); break;
    case 1007: m_model.StepSize(1); break;
    default: return;
    }
    ShowSteps();
}

// The timer has the button's id plus one, so button 1004 uses timer 1005. OnTimer takes the one
// off again, and Release must stop the same number.
void CSpeedPanel::Press(int id)
{
    Step(id);
    m_pTimers->SetTimer(id + 1, kHoldPeriodMs);
}

void CSpeedPanel::OnTimer(win::UINT id) { Step(static_cast<int>(id) - 1); }

void CSpeedPanel::Release(int id)
{
    m_pTimers->KillTimer(id + 1);
    // Ids 1004 and 1005 are the rate buttons, the others the size buttons. The model notes the
    // value as sent here, before the callback is looked at.
    const bool send = id <= 1005 ? m_model.ReleaseRate() : m_model.ReleaseSize();
    // Both values go out although only one of them can have been stepped by this button.
    if (send && m_host.speed)
        m_host.speed(m_model.Rate(), m_model.Size());
}

// Labels 125 and 128 must have been added before this runs, since indexing the map with a missing
// key would yield a null pointer.
void CSpeedPanel::ShowSteps()
{
    m_labels[125]->SetText(m_model.RateText());
    m_labels[128]->SetText(m_model.SizeText());
}

CDisplayPanel::CDisplayPanel(QWidget* parent, tagPANELHOST host) : CLivePanel(parent, 176), m_host(std::move(host))
{
    for (const auto& c : kCaptions)
        connect(AddButton(c.id, c.caption, LIVE_BUTTON_TOGGLE, c.item, c.tip), &CLiveSkinButton::Command, this,
                &CDisplayPanel::OnCommand);
    connect(AddButton(1033, "S-Fast", LIVE_BUTTON_PUSH, 177, 53), &CLiveSkinButton::Command, this,
            &CDisplayPanel::OnCommand);
    connect(AddButton(1034, "S-Slow", LIVE_BUTTON_PUSH, 178, 54), &CLiveSkinButton::Command, this,
            &CDisplayPanel::OnCommand);
    connect(AddButton(1035, "Mute", LIVE_BUTTON_TOGGLE, 184, 74), &CLiveSkinButton::Command, this,
            &CDisplayPanel::OnCommand);
}

// Loads a state from outside: the toggles are brought into line with the model, and the captions
// callback is not called from here.
void CDisplayPanel::SetCaptionBits(int bits)
{
    m_model.SetCaptionBits(bits);
    for (const auto& c : kCaptions)
        m_buttons[c.id]->SetPressed((bits & c.bit) != 0);
}

void CDisplayPanel::SetMute(bool on)
{
    m_model.SetMute(on);
    m_buttons[1035]->SetPressed(on);
}

void CDisplayPanel::OnCommand(int id)
{
    for (const auto& c : kCaptions)
        if (c.id == id) {
            // The toggle's own pressed state is the new value, so model and button cannot drift
            // apart on a click.
            const int bits = m_model.SetCaptionBit(c.bit, m_buttons[id]->IsPressed());
            if (m_host.captions)
                m_host.captions(bits);
            return;
        }
    // Faster and Slower change the model as part of this test. At a bound they return false and
    // the host hears nothing.
    if ((id == 1033 && m_model.Faster()) || (id == 1034 && m_model.Slower())) {
        if (m_host.switching)
            m_host.switching(m_model.Switching());
    } else if (id == 1035) {
        m_model.SetMute(m_buttons[id]->IsPressed());
        if (m_host.mute)
            m_host.mute(m_model.Mute());
    }
}

// A position outside 0..35 becomes 0. Only a real change makes the values pending, so selecting
// the same camera again keeps the ones already shown.
void CColorModel::SetPosition(int position)
{
    if (position < 0 || position >= 36)
        position = 0;
    if (position != m_nPosition)
        m_bPending = true;
    m_nPosition = position;
}

// Ends the pending state, after which Step works again. Values outside the range are clamped: 300
// becomes 255 and -5 becomes 0.
void CColorModel::ShowValues(int b, int co, int s, int h)
{
    m_bPending = false;
    const int v[4] = {b, co, s, h};
    for (int i = 0; i < 4; ++i)
        m_values[i] = std::clamp(v[i], 0, 255);
}

// Refuses to step while the real values are unknown, as the step would start from the previous
// camera's numbers. A step at a bound still returns true, with the value unchanged.
bool CColorModel::Step(int index, int delta)
{
    if (!m_bEnabled || m_bPending || index < 0 || index > 3)
        return false;
    m_values[index] = std::clamp(m_values[index] + delta, 0, 255);
    return true;
}

std::string CColorModel::Text(int index) const
{
    return !m_bEnabled || m_bPending ? "*" : std::to_string(m_values[index]);
}

namespace {

// B+, B-, CO+, CO-, S+, S-, H+, H- and their value labels.
constexpr struct {
    // The index picks the entry of m_values and the delta is added to it; 0 to 3 are in the order
    // in which the colors callback takes its arguments.
    int id, item, tip, index, delta;
    const char* caption;
} kColorButtons[] = {{1008, 111, 187, 0, 1, "B+"},  {1009, 112, 182, 0, -1, "B-"}, {1010, 114, 188, 1, 1, "CO+"},
                     {1011, 115, 183, 1, -1, "CO-"}, {1012, 117, 189, 2, 1, "S+"},  {1013, 118, 184, 2, -1, "S-"},
                     {1014, 120, 190, 3, 1, "H+"},  {1015, 121, 185, 3, -1, "H-"}};
// The position in this array is the value's index, which Refresh relies on.
constexpr int kColorLabels[4] = {113, 116, 119, 122};

} // namespace

CColorPanel::CColorPanel(QWidget* parent, tagPANELHOST host) : CLivePanel(parent, 130), m_host(std::move(host))
{
    for (const auto& b : kColorButtons) {
        CLiveSkinButton* button = AddButton(b.id, b.caption, LIVE_BUTTON_PUSH, b.item, b.tip);
        const int id = b.id;
        connect(button, &QAbstractButton::pressed, this, [this, id] {
            Step(id);
            m_pTimers->SetTimer(id + 1, kHoldPeriodMs);
        });
        connect(button, &QAbstractButton::released, this, [this, id] {
            // The timer stops in every case, even if the values became pending while the button
            // was held.
            m_pTimers->KillTimer(id + 1);
            // The values reach the camera only at the release.
            if (m_model.Enabled() && !m_model.Pending() && m_host.colors)
                m_host.colors(m_model.Value(0), m_model.Value(1), m_model.Value(2), m_model.Value(3));
        });
    }
    for (int item : kColorLabels)
        AddLabel(item);
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
    Refresh();
}

void CColorPanel::Step(int id)
{
    for (const auto& b : kColorButtons)
        if (b.id == id && m_model.Step(b.index, b.delta))
            Refresh();
}

void CColorPanel::OnTimer(win::UINT id) { Step(static_cast<int>(id) - 1); }

// The position goes first, so the final Refresh shows "*" for a new camera. The values are not
// asked for here; Enable does that.
void CColorPanel::SetPosition(int position, bool enabled)
{
    m_model.SetPosition(position);
    m_model.SetEnabled(enabled);
    for (const auto& b : kColorButtons)
        m_buttons[b.id]->setEnabled(enabled);
    Refresh();
}

void CColorPanel::Enable(bool enabled)
{
    m_model.SetEnabled(enabled);
    for (const auto& b : kColorButtons)
        m_buttons[b.id]->setEnabled(enabled);
    // Asks for the values only while they are missing. Refresh comes after it, so values delivered
    // during the call are shown too.
    if (m_model.Pending() && m_host.queryColors)
        m_host.queryColors();
    Refresh();
}

void CColorPanel::ShowValues(int b, int co, int s, int h)
{
    m_model.ShowValues(b, co, s, h);
    Refresh();
}

void CColorPanel::Refresh()
{
    for (int i = 0; i < 4; ++i)
        m_labels[kColorLabels[i]]->SetText(m_model.Text(i));
}

namespace {

// Buttons held while the camera moves: press sends argument 0, release 1.
constexpr struct {
    // Codes 1 to 8 run clockwise from NN to NW, while the ids follow no such order. Code 9 is
    // absent because the auto-pan button sends it from OnCommand.
    int id, code, item, tip;
    const char* caption;
} kPtzHold[] = {{1009, 1, 84, 201, "NN"},  {1013, 2, 85, 202, "NE"},  {1010, 3, 86, 203, "EE"},
                {1015, 4, 87, 204, "SE"},  {1011, 5, 88, 205, "SS"},  {1014, 6, 89, 206, "SW"},
                {1008, 7, 90, 207, "WW"},  {1012, 8, 91, 208, "NW"},  {1023, 10, 80, 177, "Z+"},
                {1022, 11, 81, 178, "Z-"}, {1025, 12, 82, 195, "F+"}, {1024, 13, 83, 196, "F-"}};

// Pattern and tour buttons, each with an on/off state of its own.
constexpr struct {
    // A row's position is also its index in CPtzModel::m_states, so rows and states must stay
    // equal in number.
    int id, code, item, tip;
    const char* caption;
} kPtzFlip[] = {{1016, 14, 93, 198, "P1"}, {1017, 15, 94, 199, "P2"}, {1018, 16, 95, 200, "P2"},
                {1020, 17, 97, 210, "Tour"}};

constexpr int kPtzAutoPan = 1019;
constexpr int kPtzPreset = 1021;
// The same number as kPtzAutoPan, without a clash: the two buttons belong to different panels,
// each with its own map and handler.
constexpr int kKeypadMove = 1019;
constexpr int kKeypadLabel = 110;

} // namespace

int CPtzModel::HoldCode(int id)
{
    for (const auto& b : kPtzHold)
        if (b.id == id)
            return b.code;
    return 0;
}

int CPtzModel::Flip(int id, int* argument)
{
    for (std::size_t i = 0; i < std::size(kPtzFlip); ++i)
        if (kPtzFlip[i].id == id) {
            // States start at 0, so the first press gives 1 and the second 0. For an id that is
            // not in the table *argument is left untouched.
            m_states[i] = m_states[i] ? 0 : 1;
            *argument = m_states[i];
            return kPtzFlip[i].code;
        }
    return 0;
}

// A digit after a three-digit number starts a new one: 1, 2, 3 gives 123, and a following 4 gives
// 4. A leading 0 leaves the number at 0 and the text empty.
void CKeypadModel::Digit(int d)
{
    if (d < 0 || d > 9)
        return;
    if (m_nNumber >= 100)
        m_nNumber = 0;
    m_nNumber = m_nNumber * 10 + d;
    m_strText = m_nNumber == 0 ? std::string() : std::to_string(m_nNumber);
}

// Typing 1 and 2 returns index 11. The number is then 0, so a second call returns -1 until another
// digit is typed.
int CKeypadModel::Move()
{
    if (m_nNumber <= 0)
        return -1;
    const int index = m_nNumber - 1;
    m_nNumber = 0;
    return index;
}

CPresetPanel::CPresetPanel(QWidget* owner, tagPANELHOST host) : CLivePanel(owner, 98), m_host(std::move(host))
{
    // A popup of its own, above the main window; it never takes the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    static const char* const kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    // Ids and skin items both run in step with the digits: the first is 1009 with item 99, the
    // last is 1018 with item 108 and stands for 0.
    for (int i = 0; i < 10; ++i)
        connect(AddButton(1009 + i, kDigits[i], LIVE_BUTTON_PUSH, 99 + i, 0), &CLiveSkinButton::Command, this,
                &CPresetPanel::OnCommand);
    connect(AddButton(kKeypadMove, "Move", LIVE_BUTTON_PUSH, 109, 0), &CLiveSkinButton::Command, this,
            &CPresetPanel::OnCommand);
    AddLabel(kKeypadLabel);
    hide();
}

// As a window of its own the keypad is placed in screen coordinates: a skin origin of 300 and a
// main window at 200 give 500.
void CPresetPanel::MoveTo(int x, int y) { move(m_origin.x() + x, m_origin.y() + y); }

void CPresetPanel::OnCommand(int id)
{
    if (id >= 1009 && id <= 1018) {
        // 1009..1017 are 1..9, 1018 is 0.
        m_model.Digit(id == 1018 ? 0 : id - 1008);
        m_labels[kKeypadLabel]->SetText(m_model.Text());
        return;
    }
    if (id == kKeypadMove) {
        // Move clears the number even if no callback is set. For a typed 12 the host gets code 18,
        // argument 0 and index 11.
        const int index = m_model.Move();
        if (index >= 0 && m_host.ptz)
            m_host.ptz(18, 0, index);
    }
}

// The host is copied into m_host rather than moved, because the keypad still needs it at the end
// of the constructor.
CPtzPanel::CPtzPanel(QWidget* owner, tagPANELHOST host) : CLivePanel(owner, 129), m_host(host)
{
    for (const auto& b : kPtzHold) {
        CLiveSkinButton* button = AddButton(b.id, b.caption, LIVE_BUTTON_PUSH, b.item, b.tip);
        const int code = b.code;
        // A drag off the button releases it, and so stops the camera.
        connect(button, &QAbstractButton::pressed, this, [this, code] { Send(code, 0); });
        connect(button, &QAbstractButton::released, this, [this, code] { Send(code, 1); });
    }
    for (const auto& b : kPtzFlip)
        connect(AddButton(b.id, b.caption, LIVE_BUTTON_PUSH, b.item, b.tip), &CLiveSkinButton::Command, this,
                &CPtzPanel::OnCommand);
    connect(AddButton(kPtzAutoPan, "AP", LIVE_BUTTON_TOGGLE, 92, 197), &CLiveSkinButton::Command, this,
            &CPtzPanel::OnCommand);
    connect(AddButton(kPtzPreset, "Preset", LIVE_BUTTON_TOGGLE, 96, 209), &CLiveSkinButton::Command, this,
            &CPtzPanel::OnCommand);
    // The keypad's parent is the owner, not this panel, so hiding the panel does not close it;
    // HidePanel does that through ReleasePreset.
    m_pKeypad = new CPresetPanel(owner, std::move(host));
}

// The last argument carries a preset index only from the keypad; here it is -1.
void CPtzPanel::Send(int code, int argument)
{
    if (m_host.ptz)
        m_host.ptz(code, argument, -1);
}

// Flip is tried first and returns 0 for ids that are not its own, which leads on to the other two
// buttons.
void CPtzPanel::OnCommand(int id)
{
    int argument = 0;
    if (const int code = m_model.Flip(id, &argument)) {
        Send(code, argument);
    } else if (id == kPtzAutoPan) {
        // Pressed sends 0 and released 1, as with the held buttons; the flip buttons send 1 for
        // on.
        Send(9, m_buttons[id]->IsPressed() ? 0 : 1);
    } else if (id == kPtzPreset) {
        if (m_buttons[id]->IsPressed()) {
            // Worked out at each opening, since the main window may have moved since the last one.
            const QPoint origin = parentWidget()->mapToGlobal(QPoint(0, 0));
            m_pKeypad->MoveTo(origin.x(), origin.y());
            m_pKeypad->show();
            m_pKeypad->raise();
        } else {
            m_pKeypad->hide();
        }
    }
}

void CPtzPanel::Enable(bool enabled)
{
    m_bEnabled = enabled;
    for (auto& [id, button] : m_buttons)
        button->setEnabled(enabled);
}

void CPtzPanel::SetPosition(int position, bool enabled)
{
    Enable(enabled);
    m_model.SetPosition(position);
}

// The toggle and the keypad are changed together, because the button's pressed state is what
// OnCommand uses to choose between showing and hiding.
void CPtzPanel::ReleasePreset()
{
    m_buttons[kPtzPreset]->SetPressed(false);
    m_pKeypad->hide();
}

void CPtzPanel::HidePanel()
{
    ReleasePreset();
    hide();
}
