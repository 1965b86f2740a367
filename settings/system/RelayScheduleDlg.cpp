/*
 * Lets the user paint, per relay and hour, whether the relay is on, in a working copy of the
 * record's rows. OnInitDialog sizes the window, makes the controls, fills m_rows from the record
 * and colours the table from it, so the record has to be set before that. After a stroke the
 * table's notification makes OnNotify read the painted cells' colours back into m_rows. OnOK is
 * the one step that writes m_rows into the record.
 */
#include "RelayScheduleDlg.h"

#include "ControlDefs.h"
#include "ControlFactory.h"
#include "Gdi.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinPanel.h"
#include "TimeTableCtrl.h"
#include "Vinchar.h"

#include <QPainter>

#include <string>

namespace {

constexpr int kSet = VINCHAR_SET_PAGES;
constexpr int kWidth = 600;

// Totals must rise from row to row, because LayoutFor takes the first that fits. With 8 relays the
// window is 370 high and the grid ends at 280.
const CRelayScheduleDlg::Layout kLayouts[] = {
    {4, 258, 168, 213, 178, 203, 223, 248},
    {8, 370, 280, 325, 290, 315, 335, 360},
    {12, 450, 360, 405, 370, 395, 415, 440},
    {16, 538, 448, 493, 458, 483, 503, 528},
};

// The item's rectangle with the layout's top and bottom.
win::RECT Placed(int id, int top, int bottom)
{
    win::RECT r = skinfactory::ItemRect(id, kSet);
    // A negative top keeps the skin's own top; left and right always come from the skin.
    if (top >= 0)
        r.top = top;
    r.bottom = bottom;
    return r;
}

} // namespace

CRelayScheduleDlg::Layout CRelayScheduleDlg::LayoutFor(int relayTotal)
{
    // A total of 5 takes the row for 8, and 0 the row for 4.
    for (const Layout& l : kLayouts)
        if (relayTotal <= l.total)
            return l;
    return kLayouts[3];
}

CRelayScheduleDlg::CRelayScheduleDlg(QWidget* parent) : CControlPopup(parent) {}

CRelayScheduleDlg::~CRelayScheduleDlg() = default;

CTimeTableCtrl* CRelayScheduleDlg::GetTable() const
{
    return qobject_cast<CTimeTableCtrl*>(Control(kTable));
}

win::BOOL CRelayScheduleDlg::OnInitDialog()
{
    CControlPopup::OnInitDialog();
    TakeBackground(kBackground, kSet);
    // The clamped count comes first: the layout, the table's rows and m_rows are all sized by it,
    // and no layout goes beyond 16.
    m_nRelays = std::clamp(theApp.m_nRelayCount, 0, 16);
    resize(kWidth, LayoutFor(m_nRelays).height);
    CreateControls();
    // CopyRows also presses a paint button, so the controls must exist by now.
    CopyRows();
    ShowRows();
    return win::TRUE;
}

void CRelayScheduleDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    if (HasControls())
        return;
    const Layout layout = LayoutFor(m_nRelays);
    // Row captions joined by bars: two relays give "R 1|R 2|".
    std::string rows;
    for (int r = 1; r <= m_nRelays; ++r)
        rows += "R " + std::to_string(r) + "|";
    const win::RECT grid = Placed(kTable, -1, layout.gridBottom);
    Keep(kTable, skinfactory::MakeTimeTable(this, kTable, kSet, m_nRelays, 24, kOn,
                                            Vinchar_GetText(487, VINCHAR_SET_MAIN), rows.c_str(), &grid));
    if (CSkinPanel* frame = skinfactory::MakePanel(this, kFrame, kSet, 852)) {
        const win::RECT r = Placed(kFrame, -1, layout.frameBottom);
        frame->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Sent behind its siblings so that the frame does not cover the table.
        frame->lower();
        Keep(kFrame, frame);
    }
    const std::pair<int, int> buttons[] = {{kPaintOn, 130}, {kPaintOff, 853}, {kCancel, 351}, {kOk, 350}};
    for (const auto& [id, text] : buttons) {
        if (CSkinButton* b = skinfactory::MakeButton(this, id, kSet, text, EFaceSource::Common)) {
            // The paint pair and the Cancel/OK pair sit in separate bands; with 4 relays these are
            // 178 to 203 and 223 to 248.
            const bool paint = id == kPaintOn || id == kPaintOff;
            const win::RECT r = Placed(id, paint ? layout.paintTop : layout.closeTop,
                                       paint ? layout.paintBottom : layout.closeBottom);
            b->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
            Keep(id, b);
        }
    }
}

void CRelayScheduleDlg::DestroyControls()
{
    CControlPopup::DestroyControls();
    m_rows.clear();
}

void CRelayScheduleDlg::CopyRows()
{
    ChoosePaint(true);
    // One row per relay, since ShowRows and OnNotify index m_rows up to m_nRelays without a
    // further check.
    m_rows.assign(static_cast<size_t>(m_nRelays), {});
    for (auto& row : m_rows)
        row.fill(1);  // a relay the record has no row for is on, as an absent key reads
    if (!m_pRecord)
        return;
    // With 8 relays and 4 stored rows, rows 0 to 3 are copied and 4 to 7 stay on; stored rows
    // beyond the relay count are ignored.
    for (size_t r = 0; r < m_rows.size() && r < m_pRecord->relayHours.size(); ++r)
        m_rows[r] = m_pRecord->relayHours[r];
}

void CRelayScheduleDlg::ShowRows()
{
    CTimeTableCtrl* table = GetTable();
    if (!table)
        return;
    for (int r = 0; r < m_nRelays; ++r)
        for (int h = 0; h < 24; ++h) {
            const int value = m_rows[static_cast<size_t>(r)][static_cast<size_t>(h)];
            // Any other stored number is not drawn, and stays in m_rows until its cell is painted.
            if (value == 0 || value == 1)
                table->SetCellColor(r, h, value ? kOn : kOff);
        }
    table->Redraw();
}

void CRelayScheduleDlg::ChoosePaint(bool on)
{
    m_bPaintOn = on;
    if (CTimeTableCtrl* table = GetTable())
        table->SetPaintColor(on ? kOn : kOff);
    // The chosen one shows pressed.
    if (auto* b = qobject_cast<CSkinButton*>(Control(kPaintOn)))
        b->SetState(on ? win::TRUE : win::FALSE);
    if (auto* b = qobject_cast<CSkinButton*>(Control(kPaintOff)))
        b->SetState(on ? win::FALSE : win::TRUE);
}

win::BOOL CRelayScheduleDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CControlPopup::OnCommand(id, code);
    switch (id) {
    // Either button chooses itself when it was not the choice, and passes
    // the choice to the other one when it was: a click always turns it over.
    case kPaintOn:
    case kPaintOff: ChoosePaint(!m_bPaintOn); return win::TRUE;
    case kCancel: OnCancel(); return win::TRUE;
    case kOk: OnOK(); return win::TRUE;
    default: return CControlPopup::OnCommand(id, code);
    }
}

win::BOOL CRelayScheduleDlg::OnNotify(int id, int code, void* payload)
{
    CTimeTableCtrl* table = GetTable();
    if (id == kTable && code == NM_SKINACTION && payload && table) {
        const auto* cells = static_cast<const win::RECT*>(payload);
        // Right and bottom are inclusive, and the range is clipped to the table: left 22 with
        // right 24 covers hours 22 and 23.
        for (int r = std::max(0, static_cast<int>(cells->top)); r <= cells->bottom && r < m_nRelays; ++r)
            for (int h = std::max(0, static_cast<int>(cells->left)); h <= cells->right && h < 24; ++h) {
                // The colour is the value here; a cell in neither of the two colours keeps its
                // number.
                const auto colour = static_cast<win::COLORREF>(table->GetCellColor(r, h));
                if (colour == kOff)
                    m_rows[static_cast<size_t>(r)][static_cast<size_t>(h)] = 0;
                else if (colour == kOn)
                    m_rows[static_cast<size_t>(r)][static_cast<size_t>(h)] = 1;
            }
    }
    return CControlPopup::OnNotify(id, code, payload);
}

void CRelayScheduleDlg::OnOK()
{
    if (m_pRecord) {
        // The record's table grows but never shrinks: with 4 relays and 16 stored rows, rows 4 to
        // 15 stay as they were.
        if (m_pRecord->relayHours.size() < m_rows.size()) {
            std::array<int, 24> on;
            on.fill(1);
            m_pRecord->relayHours.resize(m_rows.size(), on);
        }
        for (size_t r = 0; r < m_rows.size(); ++r)
            m_pRecord->relayHours[r] = m_rows[r];
    }
    EndDialog(win::IDOK);
}

