/*
 * Edits the holidays of a camera record, each a date with one value per hour, in a list whose rows
 * serve as the working copy. OnInitDialog makes the controls, fills the date lists and then copies
 * the record into rows, and that order matters because each step uses what the one before set up.
 * The date and hour members hold what the editors show: a click on a row loads them, painting the
 * table changes the hours, and Add and Update write them to rows. Only Store writes the rows back
 * to the record, so leaving any other way keeps the record unchanged.
 */
#include "HolidayDlg.h"

#include "ControlFactory.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "StoreText.h"
#include "System.h"
#include "Vinchar.h"

#include <QKeyEvent>

#include <algorithm>

using namespace holiday;

namespace {

constexpr int kTextEveryYear = 826;
constexpr int kTextDuplicate = 827;
constexpr int kTextNoSelection = 854;
constexpr int kTextTooMany = 1911;
constexpr win::DWORD kHeaderDragDrop = 0x0010;

const char* Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

} // namespace

CHolidayDlg::CHolidayDlg(QWidget* parent) : CDevicePopupDlg(parent)
{
    m_nHours.fill(1);
}

CHolidayDlg::~CHolidayDlg() = default;

// Keeps the pointer, not a copy. The record is read when the dialog opens and written by Store, so
// it must be set beforehand and outlive the dialog.
void CHolidayDlg::SetCameraRecord(tagCAMERASETUP* record)
{
    m_pRecord = record;
}

win::BOOL CHolidayDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ReadBackColor(kBackground, kSet);
    resize(820, 470);
    CreateControls();
    FillDateLists();
    ShowHolidays();
    return win::TRUE;
}

void CHolidayDlg::CreateControls()
{
    using namespace skinfactory;
    // A control the factory does not deliver is simply not entered in its map, which is why the
    // code below tests each control for null before using it.
    for (const auto& [id, text] : {std::pair{kClose, 351}, std::pair{kStore, 350}, std::pair{kAdd, 136},
                                   std::pair{kUpdate, 320}, std::pair{kDelete, 138}})
        if (CSkinButton* button = MakeButton(this, id, kSet, text, EFaceSource::Common))
            m_buttons[id] = button;
    m_pTable = MakeTimeTable(this, kTable, kSet, 1, kHours, 0xFFFFFF, Text(487), Text(821));
    for (int id : {kYear, kMonth, kDay})
        if (CSkinCombo* combo = MakeCombo(this, id, kSet))
            m_combos[id] = combo;
    // The kinds' radio buttons show their own colour swatches.
    for (int k = 0; k < 6; ++k)
        if (CSkinButton* kind = MakeItemRadio(this, kFirstKind + k, kSet, 100, 120 + k))
            m_buttons[kFirstKind + k] = kind;
    if ((m_pList = MakeList(this, kList, kSet))) {
        win::LOGFONTA lf{};
        if (Vinchar_HasItemFont(kList, kSet) && Vinchar_GetItemFont(kList, &lf, kSet))
            m_pList->SetLogFont(&lf, win::FALSE);
        else
            m_pList->SetFont(GetFont(), win::FALSE);
        // Column 0 holds the date and column h + 1 holds hour h. AppendRow, LoadRow, Update and
        // Store all rely on this shift by one.
        m_pList->InsertColumn(0, Text(825), LVCFMT_CENTER, 90);
        for (int h = 0; h < kHours; ++h)
            m_pList->InsertColumn(h + 1, std::to_string(h).c_str(), LVCFMT_CENTER, 26);
        m_pList->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | kHeaderDragDrop);
    }
    if (CSkinPanel* panel = MakePanel(this, 5154, kSet, 822)) {
        // The panel is made after the buttons, lists and table, so it would lie on top of those it
        // overlaps. Lowering it puts it beneath its siblings.
        panel->lower();
        m_others.push_back(panel);
    }
    for (const auto& [id, text] : {std::pair{5167, 823}, std::pair{5168, 824}, std::pair{5169, 829}})
        if (CSkinLabel* label = MakeLabel(this, id, kSet, text))
            m_others.push_back(label);
}

void CHolidayDlg::DestroyControls()
{
    DestroyKeptControls();
    // The list and the table are deleted here by name. Clearing the pointers lets the null tests
    // elsewhere hold and keeps a second call from deleting them twice.
    delete m_pList;
    m_pList = nullptr;
    delete m_pTable;
    m_pTable = nullptr;
}

void CHolidayDlg::Today()
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    m_nYear = now.wYear;
    m_nMonth = now.wMonth;
    m_nDay = now.wDay;
}

void CHolidayDlg::SelectNumber(CSkinCombo* combo, int number)
{
    // The match is on the whole text, so 1 selects "1" and not "10" or "12".
    if (combo)
        combo->SetCurSel(combo->FindStringExact(-1, std::to_string(number).c_str()));
}

void CHolidayDlg::FillDateLists()
{
    Today();
    if (CSkinCombo* year = GetCombo(kYear)) {
        year->AddString(Text(kTextEveryYear));
        // Entry 0 stands for every year and carries the number 0; ShowEditors and ListDateText
        // both depend on it being first.
        year->SetItemData(0, 0);
        // Ten years are offered: with 2020 as the current year, 2015 to 2024.
        for (int y = m_nYear - 5; y <= m_nYear + 4; ++y)
            year->SetItemData(year->AddString(std::to_string(y).c_str()), static_cast<win::DWORD_PTR>(y));
        SelectNumber(year, m_nYear);
    }
    for (const auto& [id, last, value] : {std::tuple{kMonth, 12, m_nMonth}, std::tuple{kDay, 31, m_nDay}})
        if (CSkinCombo* combo = GetCombo(id)) {
            for (int n = 1; n <= last; ++n)
                combo->SetItemData(combo->AddString(std::to_string(n).c_str()), static_cast<win::DWORD_PTR>(n));
            SelectNumber(combo, value);
        }
    if (CSkinButton* first = GetButton(kFirstKind))
        first->SetCheck(BST_CHECKED);
    m_nHours.fill(1);
    if (m_pTable) {
        for (int h = 0; h < kHours; ++h)
            m_pTable->SetCellColor(0, h, static_cast<win::COLORREF>(ColourOf(1)));
        m_pTable->Redraw();
    }
}

void CHolidayDlg::AppendRow(const std::string& date, const std::array<int, kHours>& hours)
{
    if (!m_pList)
        return;
    const int row = m_pList->InsertItem(m_pList->GetItemCount(), date.c_str());
    for (int h = 0; h < kHours; ++h)
        m_pList->SetItemText(row, h + 1, LetterOf(hours[static_cast<std::size_t>(h)]));
}

void CHolidayDlg::ShowHolidays()
{
    if (!m_pRecord || m_pRecord->nHolidayCount <= 0 || m_pRecord->holidays.empty())
        return;
    // The stated count and the vector may disagree, so the smaller one rules: a count of 5 with 3
    // holidays held shows 3 rows.
    const int count = std::min<int>(m_pRecord->nHolidayCount, static_cast<int>(m_pRecord->holidays.size()));
    const tagHOLIDAY& first = m_pRecord->holidays.front();
    const tagDATE date = ParseDate(first.szDate, {m_nYear, m_nMonth, m_nDay});
    m_nYear = date.nYear;
    m_nMonth = date.nMonth;
    m_nDay = date.nDay;
    // The editors start with the first holiday, matching row 0, which is selected once the rows
    // are in.
    for (int h = 0; h < kHours; ++h)
        m_nHours[static_cast<std::size_t>(h)] = first.nHours[h];
    for (int i = 0; i < count; ++i) {
        const tagHOLIDAY& day = m_pRecord->holidays[static_cast<std::size_t>(i)];
        std::array<int, kHours> hours{};
        std::copy(std::begin(day.nHours), std::end(day.nHours), hours.begin());
        // The length is bounded by the field, so a date that fills it without a closing zero is
        // not read past its end.
        AppendRow(std::string(day.szDate, strnlen(day.szDate, sizeof(day.szDate))), hours);
    }
    SelectRow(0);
    ShowEditors();
}

void CHolidayDlg::ShowEditors()
{
    if (CSkinCombo* year = GetCombo(kYear)) {
        // Year 0 means every year and has a caption instead of a number, so it is chosen by
        // position, not by searching for "0".
        if (m_nYear == 0)
            year->SetCurSel(0);
        else
            SelectNumber(year, m_nYear);  // an unlisted year: no selection
    }
    SelectNumber(GetCombo(kMonth), m_nMonth);
    SelectNumber(GetCombo(kDay), m_nDay);
    if (m_pTable) {
        for (int h = 0; h < kHours; ++h) {
            const long colour = ColourOf(m_nHours[static_cast<std::size_t>(h)]);
            // A value without a colour leaves the cell with the colour it had.
            if (colour >= 0)
                m_pTable->SetCellColor(0, h, static_cast<win::COLORREF>(colour));
        }
        m_pTable->Redraw();
        // The paint colour goes back to value 1 together with the first radio button below, so
        // that the checked kind and the colour painted next agree.
        m_pTable->SetPaintColor(static_cast<win::COLORREF>(ColourOf(1)));
    }
    for (int k = 0; k < 6; ++k)
        if (CSkinButton* kind = GetButton(kFirstKind + k))
            kind->SetCheck(k == 0 ? BST_CHECKED : BST_UNCHECKED);
}

int CHolidayDlg::SelectedRow() const
{
    return m_pList ? m_pList->GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CHolidayDlg::SelectRow(int row)
{
    if (m_pList && row >= 0 && row < m_pList->GetItemCount())
        m_pList->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

std::string CHolidayDlg::ListDateText() const
{
    // With no year chosen (a stored year the list does not offer) the
    // editor's year stands, so the row keeps its year.
    int year = m_nYear;
    if (const CSkinCombo* list = GetCombo(kYear)) {
        const int sel = list->GetCurSel();
        // The caption of entry 0 is not a number, so it is turned into year 0 by its position and
        // never parsed.
        if (sel == 0)
            year = 0;
        else if (sel > 0)
            year = storetext::ToInt(list->GetLBText(sel));
    }
    // A list that is missing or has no selection yields the editor's own month or day instead.
    auto number = [this](int id, int fallback) {
        const CSkinCombo* list = GetCombo(id);
        return list && list->GetCurSel() >= 0 ? storetext::ToInt(list->GetLBText(list->GetCurSel())) : fallback;
    };
    return DateText(year, number(kMonth, m_nMonth), number(kDay, m_nDay));
}

// Callers must make sure that the list exists and the row is valid, as neither is tested here. The
// second argument goes to ValueOfLetter with each hour's text: Delete passes 1, ListClicked passes
// 0.
void CHolidayDlg::LoadRow(int row, int emptyValue)
{
    const tagDATE date = ParseDate(m_pList->GetItemText(row, 0), {0, 1, 1});
    m_nYear = date.nYear;
    m_nMonth = date.nMonth;
    m_nDay = date.nDay;
    for (int h = 0; h < kHours; ++h)
        m_nHours[static_cast<std::size_t>(h)] = ValueOfLetter(m_pList->GetItemText(row, h + 1), emptyValue);
}

void CHolidayDlg::Add()
{
    if (!m_pList)
        return;
    const std::string date = ListDateText();
    // Dates are compared as text. This runs before the limit test, so a duplicate in a full list
    // is reported as a duplicate.
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        if (m_pList->GetItemText(row, 0) == date) {
            SkinMessageBox(kTextDuplicate, win::MB_OK, nullptr, this);
            return;
        }
    // The settings file keeps at most this many; more would be dropped
    // silently on the next save.
    if (m_pList->GetItemCount() >= MAX_HOLIDAY) {
        SkinMessageBoxNumber(kTextTooMany, MAX_HOLIDAY, win::MB_OK, nullptr, this);
        return;
    }
    AppendRow(date, m_nHours);
}

void CHolidayDlg::Update()
{
    const int selected = SelectedRow();
    if (!m_pList || selected < 0) {
        SkinMessageBox(kTextNoSelection, win::MB_OK, nullptr, this);
        return;
    }
    const std::string date = ListDateText();
    // The selected row is left out of the search, otherwise changing only the hours of a holiday
    // would count as a duplicate of itself.
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        if (row != selected && m_pList->GetItemText(row, 0) == date) {
            SkinMessageBox(kTextDuplicate, win::MB_OK, nullptr, this);
            return;
        }
    if (m_nLoadedRow < 0 || m_nLoadedRow >= m_pList->GetItemCount())
        return;
    m_pList->SetItemText(m_nLoadedRow, 0, date.c_str());
    for (int h = 0; h < kHours; ++h) {
        const char* letter = LetterOf(m_nHours[static_cast<std::size_t>(h)]);
        // A value with no letter leaves the cell's present letter in place.
        if (*letter)
            m_pList->SetItemText(m_nLoadedRow, h + 1, letter);
    }
}

void CHolidayDlg::Delete()
{
    const int selected = SelectedRow();
    if (!m_pList || selected < 0) {
        SkinMessageBox(kTextNoSelection, win::MB_OK, nullptr, this);
        return;
    }
    m_pList->DeleteItem(selected);
    // Row 0 becomes both the selected and the loaded row, and the editors follow it. When the last
    // row has gone, SelectRow does nothing and the editors return to today with each hour at 1.
    SelectRow(0);
    m_nLoadedRow = 0;
    if (m_pList->GetItemCount() > 0) {
        LoadRow(0, 1);
    } else {
        Today();
        m_nHours.fill(1);
    }
    ShowEditors();
}

void CHolidayDlg::ListClicked()
{
    const int s = SelectedRow();
    // A click that leaves no row selected resets the editors to today and value 1, but does not
    // touch the rows.
    if (s < 0) {
        Today();
        m_nHours.fill(1);
        ShowEditors();
        return;
    }
    LoadRow(s, 0);
    ShowEditors();
    m_nLoadedRow = s;
}

void CHolidayDlg::Store()
{
    if (m_pRecord && m_pList) {
        const int n = m_pList->GetItemCount();
        m_pRecord->nHolidayCount = n;
        // The old holidays are replaced by n empty ones and then filled from the rows alone.
        // Changes still in the editors that were not added or updated to a row are therefore not
        // stored.
        m_pRecord->holidays.assign(static_cast<std::size_t>(n), tagHOLIDAY{});
        for (int i = 0; i < n; ++i) {
            tagHOLIDAY& day = m_pRecord->holidays[static_cast<std::size_t>(i)];
            storetext::CopyText(day.szDate, sizeof(day.szDate), m_pList->GetItemText(i, 0));
            for (int h = 0; h < kHours; ++h)
                day.nHours[h] = ValueOfLetter(m_pList->GetItemText(i, h + 1), 0);
        }
    }
    EndDialog(win::IDOK);
}

win::BOOL CHolidayDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CSkinDialog::OnCommand(id, code);
    if (id >= kFirstKind && id < kFirstKind + 6) {
        // The six radio ids map to values 1 to 6 in order: kFirstKind + 2 paints with the colour
        // of value 3.
        if (m_pTable)
            m_pTable->SetPaintColor(static_cast<win::COLORREF>(ColourOf(id - kFirstKind + 1)));
        return win::TRUE;
    }
    switch (id) {
    case kClose:
        OnCancel();
        return win::TRUE;
    case kStore:
        Store();
        return win::TRUE;
    case kAdd:
        Add();
        return win::TRUE;
    case kUpdate:
        Update();
        return win::TRUE;
    case kDelete:
        Delete();
        return win::TRUE;
    default:
        return CSkinDialog::OnCommand(id, code);
    }
}

win::BOOL CHolidayDlg::OnNotify(int id, int code, void* payload)
{
    if (id == kTable && code == NM_SKINACTION && payload && m_pTable) {
        const auto* cells = static_cast<const win::RECT*>(payload);
        // Left and right are the first and last painted cells, both included, and are clipped to
        // the hours of the day: -1 to 3 covers hours 0 to 3.
        for (int h = std::max(0, static_cast<int>(cells->left)); h <= std::min<int>(cells->right, kHours - 1); ++h) {
            // The table holds only colours, so the value is found from the cell's colour. A colour
            // that belongs to no value leaves the hour as it was.
            const int value = ValueOfColour(static_cast<win::COLORREF>(m_pTable->GetCellColor(0, h)));
            if (value >= 0)
                m_nHours[static_cast<std::size_t>(h)] = value;
        }
        return win::TRUE;
    }
    if (id == kList && code == NM_CLICK) {
        ListClicked();
        return win::TRUE;
    }
    return CSkinDialog::OnNotify(id, code, payload);
}

void CHolidayDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter ends the dialog as OK and Escape as Cancel; neither stores.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        EndDialog(win::IDOK);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}
