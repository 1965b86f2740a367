/*
 * Lets the user tick channels in a grid four wide and hands the choice back through pointers given
 * by the caller. SetChannelCount and SetResult must be called before the dialog is shown, because
 * OnInitDialog sizes the window from the count and ticks the boxes from the flags. All and None
 * change just the boxes; the caller's flags and count are written when OK is pressed, so Cancel
 * leaves them as they were.
 */
#include "ChannelSelectDlg.h"

#include "Gdi.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinPanel.h"
#include "Vinchar.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

// The item with this id supplies the size and font for the channel boxes; their positions are
// calculated.
constexpr int kBoxSize = 9001;
constexpr int kFrame = 9038;
constexpr int kBackground = 9039;

constexpr int kTextCancel = 73;
constexpr int kTextOk = 350;
constexpr int kTextNone = 435;
constexpr int kTextAll = 436;
constexpr int kTextChannel = 850;

constexpr int kSet = VINCHAR_SET_MAIN;

win::RECT ItemRect(int id)
{
    return skinfactory::ItemRect(id, kSet);
}

} // namespace

CChannelSelectDlg::CChannelSelectDlg(QWidget* parent)
    : CSkinDialog(parent), m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CChannelSelectDlg::~CChannelSelectDlg() = default;

void CChannelSelectDlg::SetChannelCount(int count)
{
    // Keeps the loops over the channels inside m_pChecks, which has kMaxChannels places.
    m_nChannelCount = std::clamp(count, 0, kMaxChannels);
}

// The pointers are kept, not the values: they must stay valid until the dialog ends, and flags
// needs room for as many ints as there are channels. Either may be null.
void CChannelSelectDlg::SetResult(int* selectedCount, int* flags)
{
    m_pSelectedCount = selectedCount;
    m_pFlags = flags;
}

CSkinButton* CChannelSelectDlg::GetCheck(int channel) const
{
    return channel >= 0 && channel < kMaxChannels ? m_pChecks[static_cast<std::size_t>(channel)] : nullptr;
}

CSkinButton* CChannelSelectDlg::GetButton(int id) const
{
    // The button ids run without gaps from kCancel to kAll, so the distance from kCancel is the
    // array index.
    return id >= kCancel && id <= kAll ? m_pButtons[static_cast<std::size_t>(id - kCancel)] : nullptr;
}

win::BOOL CChannelSelectDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Rounds up to full rows: 16 channels give 4 rows and 17 give 5.
    m_nRows = (m_nChannelCount + 3) / 4;
    const win::RECT box = ItemRect(kBoxSize);
    const win::RECT button = ItemRect(kCancel);
    const int w = gdi::Width(box);
    const int h = gdi::Height(box);
    const int hb = gdi::Height(button);
    if (m_nRows == 0)
        resize(394, 82);
    else
        resize(4 * w + 46, hb + m_nRows * (h + 8) + 37);
    CreateControls();
    ShowChecks();
    return win::TRUE;
}

void CChannelSelectDlg::CreateControls()
{
    // The background colour is replaced only if the item has exactly one value; otherwise the
    // system colour from the constructor stays.
    if (Vinchar_GetItemValueCount(kBackground, kSet) == 1)
        m_crBack = static_cast<win::COLORREF>(Vinchar_GetItemValue(kBackground, 0, kSet));

    const win::RECT box = ItemRect(kBoxSize);
    const int w = gdi::Width(box);
    const int h = gdi::Height(box);
    const QImage* checkFaces = Vinchar_GetCommonBitmap(SKINKIND_CHECK);
    const char* channelText = Vinchar_GetText(kTextChannel, kSet);
    for (int k = 0; k < m_nChannelCount; ++k) {
        CSkinButton*& check = m_pChecks[static_cast<std::size_t>(k)];
        if (check)
            continue;
        // Filled row by row: k = 5 is column 1 of row 1, at x = 20 + w + 2 and y = 20 + h + 8,
        // with the number 6 in its caption.
        const int x = 20 + (k % 4) * (w + 2);
        const int y = 20 + (k / 4) * (h + 8);
        char caption[300];
        std::snprintf(caption, sizeof(caption), "%s %d", channelText, k + 1);
        check = new CSkinButton;
        check->CreateCheckBox(caption, win::RECT{x, y, x + w, y + h}, this, static_cast<win::UINT>(kFirstCheck + k), 0);
        check->SetCheckBitmaps(checkFaces, Vinchar_GetCommonImageRect(SKINKIND_CHECK, 1),
                               Vinchar_GetCommonImageRect(SKINKIND_CHECK, 2),
                               Vinchar_GetCommonImageRect(SKINKIND_CHECK, 3),
                               Vinchar_GetCommonImageRect(SKINKIND_CHECK, 4),
                               Vinchar_GetCommonImageRect(SKINKIND_CHECK, 5));
        skinfactory::ApplyItemFont(check, this, kBoxSize, kSet, win::FALSE);
    }

    const int clientWidth = width();
    const int clientHeight = height();
    const int hb = gdi::Height(ItemRect(kCancel));
    if (!m_pPanel) {
        const bool border = Vinchar_GetItemValueCount(kFrame, kSet) == 1 && Vinchar_GetItemValue(kFrame, 0, kSet) != 0;
        const win::RECT frame{11, 11, clientWidth - 11, clientHeight - hb - 16};
        m_pPanel = new CSkinPanel;
        m_pPanel->Create(&frame, this, kFrame, WS_CHILD | WS_VISIBLE | (border ? WS_BORDER : 0));
        m_pPanel->SetBackground(Vinchar_GetCommonBitmap(SKINKIND_PANEL), Vinchar_GetCommonImageRect(SKINKIND_PANEL, 1));
        m_pPanel->lower();  // a frame behind the boxes
    }

    // Cancel at the bottom right, then OK, None and All leftwards, 2 apart.
    const struct {
        int id;
        int text;
    } buttons[] = {{kCancel, kTextCancel}, {kOk, kTextOk}, {kNone, kTextNone}, {kAll, kTextAll}};
    int right = clientWidth - 11;
    const int bottom = clientHeight - 8;
    for (const auto& b : buttons) {
        const win::RECT item = ItemRect(b.id);
        const win::RECT rect{right - gdi::Width(item), bottom - gdi::Height(item), right, bottom};
        // Moved on before the test for an existing button, so a skipped one still takes up its
        // place and the next does not land on it.
        right = rect.left - 2;
        CSkinButton*& button = m_pButtons[static_cast<std::size_t>(b.id - kCancel)];
        if (button)
            continue;
        button = skinfactory::MakeCommonButtonAt(this, b.id, kSet, b.text, rect);
    }
}

// Sets each pointer to null after its delete, because CreateControls skips whatever is not null.
void CChannelSelectDlg::DestroyControls()
{
    for (CSkinButton*& button : m_pButtons) {
        delete button;
        button = nullptr;
    }
    delete m_pPanel;
    m_pPanel = nullptr;
    for (CSkinButton*& check : m_pChecks) {
        delete check;
        check = nullptr;
    }
}

// A box is ticked for a flag of exactly 1; without flags they all start unticked.
void CChannelSelectDlg::ShowChecks()
{
    for (int k = 0; k < m_nChannelCount; ++k)
        if (CSkinButton* check = m_pChecks[static_cast<std::size_t>(k)])
            check->SetCheck(m_pFlags && m_pFlags[k] == 1 ? BST_CHECKED : BST_UNCHECKED);
}

win::BOOL CChannelSelectDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CSkinDialog::OnCommand(id, code);
    switch (id) {
    case kAll:
    case kNone:
        // Goes over the whole array, so places beyond the channel count, which are null, have to
        // be skipped.
        for (CSkinButton* check : m_pChecks)
            if (check)
                check->SetCheck(id == kAll ? BST_CHECKED : BST_UNCHECKED);
        return win::TRUE;
    case kOk: {
        // Flags and count come from the same pass and so agree: ticking channels 1 and 3 of 4
        // writes 1, 0, 1, 0 and a count of 2. Flags beyond the channel count are not touched.
        int ticked = 0;
        for (int k = 0; k < m_nChannelCount; ++k) {
            CSkinButton* check = m_pChecks[static_cast<std::size_t>(k)];
            const int on = check && check->GetCheck() == BST_CHECKED ? 1 : 0;
            if (m_pFlags)
                m_pFlags[k] = on;
            ticked += on;
        }
        if (m_pSelectedCount)
            *m_pSelectedCount = ticked;
        EndDialog(win::IDOK);
        return win::TRUE;
    }
    case kCancel:
        OnCancel();
        return win::TRUE;
    default:
        return CSkinDialog::OnCommand(id, code);
    }
}

void CChannelSelectDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}
