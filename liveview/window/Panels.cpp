#include "window/Panels.h"

#include "Gdi.h"
#include "Vinchar.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kHoldPeriodMs = 200;

// Caption buttons and their bits.
constexpr struct {
    int id;
    int bit;
    int item;
    int tip;
    const char* caption;
} kCaptions[] = {{1028, 0x01, 179, 55, "C1"}, {1029, 0x02, 180, 56, "C2"}, {1036, 0x04, 185, 1365, "C6"},
                 {1030, 0x08, 181, 57, "C3"}, {1031, 0x10, 182, 58, "C4"}, {1032, 0x20, 183, 59, "C5"}};

} // namespace

std::string CSpeedModel::SizeText() const
{
    static const char* const kTexts[4] = {"*", "1/2", "1/4", "1/8"};
    return kTexts[m_nSize];
}

bool CSpeedModel::ReleaseRate()
{
    if (m_nRate == m_nLastRate)
        return false;
    m_nLastRate = m_nRate;
    return true;
}

bool CSpeedModel::ReleaseSize()
{
    if (m_nSize == m_nLastSize)
        return false;
    m_nLastSize = m_nSize;
    return true;
}

int CDisplayModel::SetCaptionBit(int bit, bool on)
{
    m_nCaption = on ? (m_nCaption | bit) : (m_nCaption & ~bit);
    return m_nCaption;
}

bool CDisplayModel::Faster()
{
    if (m_nSwitching <= 1000)
        return false;
    m_nSwitching = std::max(1000, m_nSwitching - 1000);
    return true;
}

bool CDisplayModel::Slower()
{
    if (m_nSwitching > 29999)
        return false;
    m_nSwitching = std::min(30000, m_nSwitching + 1000);
    return true;
}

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
        const int id = b.id;
        connect(button, &QAbstractButton::pressed, this, [this, id] { Press(id); });
        connect(button, &QAbstractButton::released, this, [this, id] { Release(id); });
    }
    AddLabel(125);
    AddLabel(128);
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
    ShowSteps();
}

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

void CSpeedPanel::Press(int id)
{
    Step(id);
    m_pTimers->SetTimer(id + 1, kHoldPeriodMs);
}

void CSpeedPanel::OnTimer(win::UINT id) { Step(static_cast<int>(id) - 1); }

void CSpeedPanel::Release(int id)
{
    m_pTimers->KillTimer(id + 1);
    const bool send = id <= 1005 ? m_model.ReleaseRate() : m_model.ReleaseSize();
    if (send && m_host.speed)
        m_host.speed(m_model.Rate(), m_model.Size());
}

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
            const int bits = m_model.SetCaptionBit(c.bit, m_buttons[id]->IsPressed());
            if (m_host.captions)
                m_host.captions(bits);
            return;
        }
    if ((id == 1033 && m_model.Faster()) || (id == 1034 && m_model.Slower())) {
        if (m_host.switching)
            m_host.switching(m_model.Switching());
    } else if (id == 1035) {
        m_model.SetMute(m_buttons[id]->IsPressed());
        if (m_host.mute)
            m_host.mute(m_model.Mute());
    }
}

void CColorModel::SetPosition(int position)
{
    if (position < 0 || position >= 36)
        position = 0;
    if (position != m_nPosition)
        m_bPending = true;
    m_nPosition = position;
}

void CColorModel::ShowValues(int b, int co, int s, int h)
{
    m_bPending = false;
    const int v[4] = {b, co, s, h};
    for (int i = 0; i < 4; ++i)
        m_values[i] = std::clamp(v[i], 0, 255);
}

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
    int id, item, tip, index, delta;
    const char* caption;
} kColorButtons[] = {{1008, 111, 187, 0, 1, "B+"},  {1009, 112, 182, 0, -1, "B-"}, {1010, 114, 188, 1, 1, "CO+"},
                     {1011, 115, 183, 1, -1, "CO-"}, {1012, 117, 189, 2, 1, "S+"},  {1013, 118, 184, 2, -1, "S-"},
                     {1014, 120, 190, 3, 1, "H+"},  {1015, 121, 185, 3, -1, "H-"}};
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
