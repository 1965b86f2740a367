/*
 * Shows the drives that can hold recording volumes, takes a count of volumes to add to each, and
 * empties drives or builds and clears the volume database. The shared state is m_scanner: Scan
 * refreshes its drive entries, UpdateRow copies one into the list, and ShowSelectedDrive copies
 * the selected one into the labels, spin and pie. OnSetAddCount stores counts in the entries,
 * OnBuildDatabase turns them into a command text, and BuildVolumes carries out the parsed counts.
 * The list is also read back for log texts, so it must be updated after each Scan.
 */
#include "RecordDiskPage.h"

#include "ControlDefs.h"
#include "ControlFactory.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "SkinText.h"
#include "PageLog.h"
#include "Paths.h"
#include "Vinchar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSetPage = VINCHAR_SET_PAGES;

// Texts.
constexpr int kTextFramePie = 478;
constexpr int kTextFrameDrive = 258;
constexpr int kTextFirstCounter = 259;
constexpr int kTextThirdCounter = 260;
constexpr int kTextTotal = 262;
constexpr int kTextUsed = 263;
constexpr int kTextFree = 264;
constexpr int kTextCapacity = 265;
constexpr int kTextVolumes = 266;
constexpr int kTextDrive = 576;
constexpr int kTextSet = 277;
// The first of six consecutive text ids, 268 to 273, one for each column heading.
constexpr int kTextFirstColumn = 268;
constexpr int kMsgEmptyDrive = 287;
constexpr int kMsgNoVolumes = 309;
constexpr int kMsgExtend = 310;
constexpr int kMsgNew = 311;
constexpr int kStatusMakingNew = 312;
constexpr int kStatusNewFailed = 313;
constexpr int kStatusOpenFailed = 314;
constexpr int kStatusAdding = 315;
constexpr int kMsgBuilt = 305;
constexpr int kMsgDriveEmptied = 318;
constexpr int kMsgClearDatabase = 380;
constexpr int kStatusDriveEmptied = 412;
constexpr int kMsgDatabaseCleared = 476;
constexpr int kStatusExtended = 542;
constexpr int kStatusMadeNew = 543;
constexpr int kMsgNoRow = 544;
constexpr int kMsgDatabaseUnusable = 590;
constexpr int kTextDatabase = 785;

// The columns are used by number: 0 root, 1 used and total size, 2 percent used, 3 capacity, 4
// volumes, 5 requested count. Columns 2, 4 and 5 are read back elsewhere, so a new order must be
// followed there too.
constexpr int kColumnWidths[6] = {100, 150, 150, 120, 120, 150};

// A volume counts as 64 MB in the preview.
constexpr long long kPreviewVolumeMB = 64;

const char* Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

// The format must take exactly one long long, as "%lld" does. Text beyond 63 characters would be
// cut.
std::string Format(const char* format, long long value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

} // namespace

CRecordDiskPage::CRecordDiskPage(QWidget* parent, CDriveQueries* queries) : CSettingPage(parent), m_scanner(queries) {}

CRecordDiskPage::~CRecordDiskPage() = default;

std::string CRecordDiskPage::FormatNumber(long long value)
{
    const bool negative = value < 0;
    // Negating the lowest long long directly would overflow, so 1 is added before the negation and
    // again after it, in unsigned arithmetic. For -5 this gives 4 + 1 = 5.
    unsigned long long magnitude =
        negative ? static_cast<unsigned long long>(-(value + 1)) + 1 : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    // The first group takes the digits left over from groups of three: 1234567 has a lead of 1 and
    // becomes 1,234,567. With six digits the remainder is 0, so the lead is 3 and no comma comes
    // first.
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out += ',';
        out.append(digits, i, 3);
    }
    return negative ? "-" + out : out;
}

int CRecordDiskPage::Percent(std::uint32_t used, std::uint32_t total)
{
    if (total == 0)
        return 0;
    // The product is made in 64 bits because used * 100 passes 32 bits from about 43 million MB
    // on. The division rounds down: 2 of 3 gives 66.
    return static_cast<int>(static_cast<std::uint64_t>(used) * 100 / total);
}

// A label that was never made gives null, which SetLabel ignores, so callers need not check which
// labels exist.
CSkinLabel* CRecordDiskPage::GetLabel(int id) const
{
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

win::BOOL CRecordDiskPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, kSetPage);
    CreateControls();
    // With a result of 2 or more the page keeps its controls but is not scanned and its list stays
    // empty, so the actions find no selected row.
    if (m_scanner.m_db.CheckDataBase() >= 2) {
        SkinMessageBox(kMsgDatabaseUnusable, win::MB_OK, nullptr, this);
        return win::TRUE;
    }
    // The order matters: Scan supplies the entries, FillDriveList makes the rows and selects the
    // first, and ShowSelectedDrive then shows that selection.
    m_scanner.Scan();
    FillDriveList();
    ShowSelectedDrive();
    return win::TRUE;
}

// Each control is made only if its pointer or map entry is missing, so a repeated call fills gaps
// and does not replace what is there.
void CRecordDiskPage::CreateControls()
{
    CSettingPage::CreateControls();
    const int panelIds[3] = {3001, 3002, 3010};
    const int panelTexts[3] = {kTextFramePie, kTextFrameDrive, 0};
    for (int i = 0; i < 3; ++i)
        if (!m_pPanels[i])
            m_pPanels[i] = skinfactory::MakePanel(this, panelIds[i], kSetPage, panelTexts[i]);

    struct tagLABEL {
        int id;
        int text;
        bool value;  // opaque value label
    };
    // A text of 0 marks a label whose words are set later from the scanned values.
    const tagLABEL labels[] = {
        {3003, kTextFirstCounter, false}, {3005, 0, true},        {3004, kTextThirdCounter, false},
        {3006, 0, true},                  {3016, kTextTotal, false}, {kTotalValue, 0, true},
        {3018, kTextUsed, false},         {kUsedValue, 0, true},  {3020, kTextFree, false},
        {kFreeValue, 0, true},            {3022, kTextCapacity, false}, {kCapacityValue, 0, true},
        {3024, kTextVolumes, false},      {kVolumesValue, 0, true}, {3026, kTextDrive, false},
        {kDriveValue, 0, false},
    };
    for (const tagLABEL& l : labels) {
        if (m_labels.count(l.id))
            continue;
        CSkinLabel* label = skinfactory::MakeLabel(this, l.id, kSetPage, l.text, l.value ? 2 : 1);
        // Value labels are given a background of their own, white unless the skin supplies another
        // colour.
        if (label && l.value) {
            win::COLORREF text = 0, back = 0xFFFFFF;
            Vinchar_GetItemColors(l.id, &text, &back, kSetPage);
            label->SetBackColor(back, win::FALSE);
        }
        if (label)
            m_labels[l.id] = label;
    }
    if (!m_labels.count(kStatus)) {
        if (CSkinLabel* status = skinfactory::MakeLabel(this, kStatus, kSetPage, 0, 1, win::TRUE)) {
            win::COLORREF text = 0, back = 0xFFFFFF;
            Vinchar_GetItemColors(kStatus, &text, &back, kSetPage);
            status->SetBackColor(back, win::FALSE);
            m_labels[kStatus] = status;
        }
    }

    if (!m_pPie) {
        m_pPie = skinfactory::MakePieChart(this, kPie, kSetPage);
        // Without the skin's three colours the chart keeps its own.
        if (m_pPie && m_pPie->GetSegments().empty()) {
            m_pPie->AddSegment(0, win::RGB(0x2F, 0x6F, 0xB0));
            m_pPie->AddSegment(0, win::RGB(0xE0, 0x8A, 0x2E));
            m_pPie->SetRestColor(win::RGB(0xD8, 0xDE, 0xE4));
        }
    }
    if (!m_pSpin)
        m_pSpin = skinfactory::MakeNumSpinEdit(this, kSpin, kSetPage);
    if (!m_pSetButton)
        m_pSetButton = skinfactory::MakeButton(this, kSet, kSetPage, kTextSet, skinfactory::EFaceSource::Common);
    const int actionIds[3] = {kClearDrive, kClearDatabase, kBuild};
    // These buttons are made without a text, and only when the page's bitmap is present.
    for (int i = 0; i < 3; ++i)
        if (!m_pActions[i] && Vinchar_GetBitmap(kSetPage))
            m_pActions[i] = skinfactory::MakeButton(this, actionIds[i], kSetPage);
    if (!m_pList) {
        // Single selection lets SelectedRow stop at the first selected row. The selection stays
        // visible while the spin has the focus, so the user still sees which drive a count is for.
        m_pList = skinfactory::MakeList(this, kList, kSetPage,
                                        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LVS_REPORT |
                                            LVS_SINGLESEL | LVS_SHOWSELALWAYS);
        if (m_pList) {
            m_pList->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
            for (int c = 0; c < 6; ++c)
                m_pList->InsertColumn(c, Text(kTextFirstColumn + c), LVCFMT_CENTER, kColumnWidths[c]);
        }
    }
    if (!m_pProgress)
        m_pProgress = skinfactory::MakeGradientProgress(this, kProgress, kSetPage);
    SetPageTitle(kTitleText);
}

// Pointers are set to null and the map is cleared because CreateControls takes those as the sign
// that a control has to be made again.
void CRecordDiskPage::DestroyControls()
{
    CSettingPage::DestroyControls();
    for (CSkinPanel*& panel : m_pPanels) {
        delete panel;
        panel = nullptr;
    }
    for (auto& [id, label] : m_labels)
        delete label;
    m_labels.clear();
    delete m_pPie;
    m_pPie = nullptr;
    delete m_pSpin;
    m_pSpin = nullptr;
    delete m_pSetButton;
    m_pSetButton = nullptr;
    for (CSkinButton*& button : m_pActions) {
        delete button;
        button = nullptr;
    }
    delete m_pList;
    m_pList = nullptr;
    delete m_pProgress;
    m_pProgress = nullptr;
}

win::BOOL CRecordDiskPage::OnCommand(int id, int code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case kSet: OnSetAddCount(); return win::TRUE;
        case kClearDrive: OnClearDrive(); return win::TRUE;
        case kClearDatabase: OnClearDatabase(); return win::TRUE;
        case kBuild: OnBuildDatabase(); return win::TRUE;
        default: break;
        }
    }
    return CSettingPage::OnCommand(id, code);
}

win::BOOL CRecordDiskPage::OnNotify(int id, int code, void* payload)
{
    if (id == kList && code == NM_CLICK) {
        ShowSelectedDrive();
        return win::TRUE;
    }
    // A change of the spin only previews the result in the pie; the count is stored in the entry
    // by OnSetAddCount.
    if (id == kSpin) {
        const int row = SelectedRow();
        if (row < 0) {
            SkinMessageBox(kMsgNoRow, win::MB_OK, nullptr, this);
        } else if (tagDRIVEENTRY* entry = EntryOfRow(row)) {
            const long long spin = m_pSpin ? static_cast<long long>(m_pSpin->GetValue()) : 0;
            // The share of the drive that would be used after adding the volumes. With 10 volumes,
            // 3000 MB used and 10000 MB in total, it is (640 + 3000) * 100 / 10000 = 36. A drive
            // of size 0 gives 0 and avoids the division.
            m_nPredicted = entry->nTotalMB == 0
                               ? 0
                               : static_cast<int>((spin * kPreviewVolumeMB + entry->nUsedMB) * 100 / entry->nTotalMB);
            // The present percentage is taken from the list, so the preview starts from the number
            // on show; m_nCurrent stands in when there is no list.
            const int shown = m_pList ? std::atoi(m_pList->GetItemText(row, 2).c_str()) : m_nCurrent;
            // The added 1 matches the value ShowSelectedDrive gives this segment, so a spin of 0
            // leaves the pie unchanged. Going from 30 to 36 percent gives 7.
            if (m_pPie)
                m_pPie->SetSegment(2, m_nPredicted - shown + 1);
        }
    }
    return CSettingPage::OnNotify(id, code, payload);
}

// The result -1 means that no row is selected or that there is no list.
int CRecordDiskPage::SelectedRow() const
{
    return m_pList ? m_pList->GetNextItem(-1, LVNI_SELECTED) : -1;
}

// Rows count only the drives that are present: if the first entry is absent and the next two are
// present, row 0 is the second entry. A negative row or one past the end gives null. The pointer
// leads into the scanner's own entries, so writing through it changes them.
tagDRIVEENTRY* CRecordDiskPage::EntryOfRow(int row)
{
    int seen = 0;
    for (tagDRIVEENTRY& entry : m_scanner.m_drives) {
        if (entry.nPresent != 1)
            continue;
        if (seen++ == row)
            return &entry;
    }
    return nullptr;
}

void CRecordDiskPage::SetLabel(int id, const std::string& text)
{
    if (CSkinLabel* label = GetLabel(id))
        label->SetText(text.c_str(), win::TRUE);
}

void CRecordDiskPage::SetStatus(int textId)
{
    SetLabel(kStatus, Text(textId));
}

void CRecordDiskPage::SetProgress(int position)
{
    if (m_pProgress)
        m_pProgress->SetPos(position);
}

// Elements 0 and 2 are the ones with a label; element 1 is not shown.
void CRecordDiskPage::SetCounterLabels()
{
    SetLabel(kInfoFirstValue, Format("%lld", m_scanner.m_nInfo[0]));
    SetLabel(kInfoThirdValue, Format("%lld", m_scanner.m_nInfo[2]));
}

void CRecordDiskPage::FillDriveList()
{
    if (m_pList) {
        m_pList->DeleteAllItems();
        int row = 0;
        for (const tagDRIVEENTRY& entry : m_scanner.m_drives) {
            if (entry.nPresent != 1)
                continue;
            m_pList->InsertItem(row, entry.szRoot);
            // UpdateRow finds the entry again by counting present drives, so row must grow only
            // for those, as it does here.
            UpdateRow(row);
            ++row;
        }
        // Selecting the first row gives the buttons a drive to work on from the start.
        if (row > 0)
            m_pList->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    SetCounterLabels();
}

void CRecordDiskPage::ShowSelectedDrive()
{
    const int row = SelectedRow();
    tagDRIVEENTRY* entry = row >= 0 ? EntryOfRow(row) : nullptr;
    // With nothing selected, the labels, spin and pie keep their last values.
    if (!entry)
        return;
    char drive[32];
    std::snprintf(drive, sizeof(drive), "%c drive", entry->szRoot[0]);
    SetLabel(kDriveValue, drive);
    SetLabel(kTotalValue, FormatNumber(entry->nTotalMB));
    SetLabel(kFreeValue, FormatNumber(entry->nFreeMB));
    SetLabel(kUsedValue, FormatNumber(entry->nUsedMB));
    SetLabel(kCapacityValue, FormatNumber(entry->nCapacity));
    SetLabel(kVolumesValue, FormatNumber(entry->nVolumes));
    if (m_pSpin) {
        // The difference is taken in 64 bits because a drive can hold more volumes than its
        // capacity: 10 - 12 gives -2, and the range becomes 0 to 0.
        const long long room = static_cast<long long>(entry->nCapacity) - entry->nVolumes;
        m_pSpin->SetRange(0.0f, static_cast<float>(room > 0 ? room : 0));
        m_pSpin->SetValue(static_cast<float>(entry->nRequested));
    }
    const int used = Percent(entry->nUsedMB, entry->nTotalMB);
    if (m_pPie) {
        // Segment 1 is the share in use and segment 2 the preview, which goes back to its resting
        // value of 1 when a drive is shown.
        m_pPie->SetSegment(1, used);
        m_pPie->SetSegment(2, 1);
    }
    m_nCurrent = m_nPredicted = used;
}

void CRecordDiskPage::UpdateRow(int row)
{
    tagDRIVEENTRY* entry = EntryOfRow(row);
    if (!entry)
        return;
    // The row may be missing from the list although the entry exists; the counters below are
    // refreshed all the same.
    if (m_pList && row < m_pList->GetItemCount()) {
        m_pList->SetItemText(row, 0, entry->szRoot);
        const std::string size = FormatNumber(entry->nUsedMB) + "/" + FormatNumber(entry->nTotalMB);
        m_pList->SetItemText(row, 1, size.c_str());
        m_pList->SetItemText(row, 2, Format("%lld", Percent(entry->nUsedMB, entry->nTotalMB)).c_str());
        m_pList->SetItemText(row, 3, Format("%lld", entry->nCapacity).c_str());
        m_pList->SetItemText(row, 4, Format("%lld", entry->nVolumes).c_str());
        m_pList->SetItemText(row, 5, Format("%lld", entry->nRequested).c_str());
    }
    SetCounterLabels();
    // The details beside the list belong to the selected drive, so they are redrawn only when that
    // row has changed.
    if (row == SelectedRow())
        ShowSelectedDrive();
}

void CRecordDiskPage::OnSetAddCount()
{
    const int row = SelectedRow();
    tagDRIVEENTRY* entry = row >= 0 ? EntryOfRow(row) : nullptr;
    if (!entry) {
        SkinMessageBox(kMsgNoRow, win::MB_OK, nullptr, this);
        return;
    }
    const int typed = m_pSpin ? static_cast<int>(m_pSpin->GetValue()) : 0;
    // The room is what the drive can still take: a capacity of 50 with 45 volumes leaves 5, so a
    // typed 9 is stored as 5.
    const long long room = static_cast<long long>(entry->nCapacity) - entry->nVolumes;
    // The spin shows the count that is stored: one above the room, or below
    // 0 (the minus key has no range), is set to the nearer end.
    const int n = static_cast<int>(std::clamp<long long>(typed, 0, room > 0 ? room : 0));
    if (n != typed && m_pSpin)
        m_pSpin->SetValue(static_cast<float>(n));
    // This only notes the request; no volume is made until OnBuildDatabase reads it.
    entry->nRequested = n;
    if (m_pList)
        m_pList->SetItemText(row, 5, Format("%lld", n).c_str());
}

void CRecordDiskPage::OnClearDrive()
{
    const int row = SelectedRow();
    tagDRIVEENTRY* entry = row >= 0 ? EntryOfRow(row) : nullptr;
    if (!entry) {
        SkinMessageBox(kMsgNoRow, win::MB_OK, nullptr, this);
        return;
    }
    if (SkinMessageBox(kMsgEmptyDrive, win::MB_YESNO, nullptr, this) != win::IDYES)
        return;
    ShowWaitCursor();
    const char letter = entry->szRoot[0];
    // One step more than the entries counted, so the range is not empty when the folder is.
    if (m_pProgress)
        m_pProgress->SetRange(0, CVolumeScanner::CountFolderEntries(letter) + 1);
    m_scanner.ClearDrive(letter, m_pProgress);
    SetStatus(kStatusDriveEmptied);
    SetProgress(0);
    // BuildVolumes reports its progress in percent, so the range goes back to 0 to 100.
    if (m_pProgress)
        m_pProgress->SetRange(0, 100);
    // The drive is scanned again before its row is rewritten, so the row and the log text below
    // give the state after the clearing.
    m_scanner.Scan();
    UpdateRow(row);
    SkinMessageBox(kMsgDriveEmptied, win::MB_OK, nullptr, this);
    const std::string volumes = m_pList ? m_pList->GetItemText(row, 4) : Format("%lld", entry->nVolumes);
    char text[400];
    // The log text holds the user, the drive letter, the volumes now listed and a final 0.
    std::snprintf(text, sizeof(text), "%s, %c, %s, %d", theApp.m_strUser.c_str(), letter, volumes.c_str(), 0);
    WriteLogRecord(2, text);
}

void CRecordDiskPage::OnClearDatabase()
{
    const int row = SelectedRow();
    tagDRIVEENTRY* entry = row >= 0 ? EntryOfRow(row) : nullptr;
    if (!entry) {
        SkinMessageBox(kMsgNoRow, win::MB_OK, nullptr, this);
        return;
    }
    if (SkinMessageBox(kMsgClearDatabase, win::MB_YESNO, nullptr, this) != win::IDYES)
        return;
    CMP4DB& db = m_scanner.m_db;
    // A database that would not open or clear is reported, never shown as cleared.
    bool cleared = db.OpenUtilDataBase() != 0;
    // Clearing is tried only if the database opened, as the && stops at a false left side.
    cleared = cleared && db.ClearUtilDataBase(entry->szRoot[0]) != 0;
    // An open database is closed even when clearing it failed. The close stands on the left of the
    // && so that it runs with cleared already false, and its own failure also counts.
    if (db.IsOpen())
        cleared = db.CloseUtilDataBase(0) != 0 && cleared;
    SetProgress(0);
    if (!cleared) {
        SetStatus(kStatusOpenFailed);
        return;
    }
    // No Scan runs here, so the counters are set directly, and the label is set to match element
    // 2.
    m_scanner.m_nInfo[1] = 0;
    m_scanner.m_nInfo[2] = 1;
    SetLabel(kInfoThirdValue, "1");
    SkinMessageBox(kMsgDatabaseCleared, win::MB_OK, nullptr, this);
    // The log gives the volumes listed on all drives together: rows with 12 and 30 give 42. Column
    // 4 is written without thousands separators, so atoll reads the whole number.
    long long sum = 0;
    if (m_pList)
        for (int r = 0; r < m_pList->GetItemCount(); ++r)
            sum += std::atoll(m_pList->GetItemText(r, 4).c_str());
    char text[400];
    std::snprintf(text, sizeof(text), "%s, %s, %lld, %d", theApp.m_strUser.c_str(), Text(kTextDatabase), sum, 0);
    WriteLogRecord(3, text);
}

void CRecordDiskPage::OnBuildDatabase()
{
    // Mode 1 adds to the volumes already there, and mode 2 makes a new database.
    int mode = m_scanner.m_bHasVolumes ? 1 : 2;
    const int row = SelectedRow();
    if (row < 0)
        return;
    // A new database only where none exists or the one there opened empty:
    // one that would not open (held by the recorder, damaged) is kept.
    if (mode == 2 && !m_scanner.m_bDatabaseOpened && m_scanner.m_db.CheckDataBase() != 1) {
        SetStatus(kStatusOpenFailed);
        SkinMessageBox(kMsgDatabaseUnusable, win::MB_OK, nullptr, this);
        return;
    }
    // Read before the build, because BuildVolumes scans again and rewrites the rows, while the log
    // needs the count that was asked for.
    const std::string addBefore = m_pList ? m_pList->GetItemText(row, 5) : std::string();
    const int rows = m_pList ? m_pList->GetItemCount() : 0;
    if (rows == 0) {
        SkinMessageBox(kMsgNoVolumes, win::MB_OK, nullptr, this);
        return;
    }
    // The command lists every present drive and the summary only those with a count. For C with 0
    // and D with 5 in mode 2, the command is "NEW C 0 D 5 " and the summary "D drive: 5 ".
    std::string request = mode == 1 ? "ADD " : "NEW ";
    std::string summary;
    long long total = 0;
    int counted = 0;
    char lastLetter = 0;
    for (int r = 0; r < rows; ++r) {
        tagDRIVEENTRY* entry = EntryOfRow(r);
        if (!entry || entry->nPresent != 1)
            continue;
        char part[64];
        std::snprintf(part, sizeof(part), "%c %d ", entry->szRoot[0], entry->nRequested);
        request += part;
        total += entry->nRequested;
        ++counted;
        if (entry->nRequested > 0) {
            std::snprintf(part, sizeof(part), "%c drive: %d ", entry->szRoot[0], entry->nRequested);
            summary += part;
            // The log record has room for one letter, so with several drives the last one with a
            // count is named.
            lastLetter = entry->szRoot[0];
        }
    }
    // A total of at least 1 means that some drive had a positive count, so lastLetter is set from
    // here on.
    if (total < 1) {
        SkinMessageBox(kMsgNoVolumes, win::MB_OK, nullptr, this);
        return;
    }
    const std::string question = summary + Text(mode == 1 ? kMsgExtend : kMsgNew);
    if (ShowMessageBox(this, question.c_str(), win::MB_YESNO) != win::IDYES)
        return;
    if (counted < 1)
        return;
    ShowWaitCursor();
    // BuildVolumes reads the scanner's m_nRequested and not the entries, so the command must be
    // parsed first.
    m_scanner.ParseCommand(request.c_str());
    if (!BuildVolumes(mode))
        return;  // a build that changed nothing is not logged as one
    // The rebuild may have left no row selected; the row chosen at the start is used then.
    const int selected = SelectedRow() >= 0 ? SelectedRow() : row;
    const std::string volumesAfter = m_pList ? m_pList->GetItemText(selected, 4) : std::string();
    char text[400];
    std::snprintf(text, sizeof(text), "%s, %c, %s, %s", theApp.m_strUser.c_str(), lastLetter, volumesAfter.c_str(),
                  addBefore.c_str());
    WriteLogRecord(1, text);
}

// Returns false when the database could not be made or opened and no volume was added. A build
// that stops partway returns true, since its volumes remain and the caller has to log them.
bool CRecordDiskPage::BuildVolumes(int mode)
{
    CMP4DB& db = m_scanner.m_db;
    if (mode == 2) {
        SetStatus(kStatusMakingNew);
        if (!db.MakeNewDataBase()) {
            SetStatus(kStatusNewFailed);
            return false;
        }
    } else if (!db.OpenUtilDataBase()) {
        SetStatus(kStatusOpenFailed);
        return false;
    }
    if (m_pProgress)
        m_pProgress->SetRange(0, 100);
    // At least 1, as the progress below divides by it.
    const long long requested = m_scanner.m_nRequestedTotal > 0 ? m_scanner.m_nRequestedTotal : 1;
    long long added = 0;
    char failedDrive = 0;
    unsigned long failedNumber = 0;
    // The break below leaves only the inner loop; failedDrive in this condition keeps the
    // following drives from being tried.
    for (int i = 0; i < CVolumeScanner::kDrives && !failedDrive; ++i) {
        const int n = m_scanner.m_nRequested[i];
        if (n <= 0)
            continue;
        // Index 0 of the requested counts is drive C, index 1 drive D, and so on.
        const char letter = static_cast<char>('C' + i);
        char folder[16];
        std::snprintf(folder, sizeof(folder), "%c:\\%s", letter, CVolumeScanner::kDataFolder);
        // The call also fails when the folder already exists, so its result does not decide
        // anything.
        win::CreateDirectoryA(folder, nullptr);
        // The value returned is used as the number of the first new volume: with 7 and a count of
        // 3, volumes 7, 8 and 9 are added.
        const unsigned long first = db.GetLastVolumeNo(letter);
        for (unsigned long number = first; number < first + static_cast<unsigned long>(n); ++number) {
            if (!db.AddVolume(letter, number)) {
                failedDrive = letter;
                failedNumber = number;
                break;
            }
            // Progress is set before the count goes up, so four volumes show 0, 25, 50 and 75; the
            // 100 follows after the loop.
            SetProgress(static_cast<int>(added * 100 / requested));
            SetStatus(kStatusAdding);
            ++added;
        }
    }
    if (failedDrive) {
        // What was added before stays in the database; the page shows it and
        // says where the build stopped.
        db.CloseUtilDataBase(0);
        // Scan comes after the close and before the rows are rewritten, so the list shows the
        // volumes that were added before the stop.
        m_scanner.Scan();
        const int rows = m_pList ? m_pList->GetItemCount() : 0;
        for (int r = 0; r < rows; ++r)
            UpdateRow(r);
        SetProgress(0);
        const std::string message = FormatSkinText(kTextAddFailed, failedDrive, failedNumber);
        ShowMessageBox(this, message.c_str(), win::MB_OK | win::MB_ICONEXCLAMATION);
        return true;
    }
    db.CloseUtilDataBase(1);
    SetStatus(mode == 1 ? kStatusExtended : kStatusMadeNew);
    SetProgress(100);
    // Every row is rewritten and not only the selected one, because the build may have added
    // volumes on several drives.
    m_scanner.Scan();
    const int rows = m_pList ? m_pList->GetItemCount() : 0;
    for (int r = 0; r < rows; ++r)
        UpdateRow(r);
    if (m_pList && SelectedRow() < 0 && rows > 0)
        m_pList->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (SelectedRow() >= 0)
        UpdateRow(SelectedRow());
    SetProgress(0);
    SkinMessageBox(kMsgBuilt, win::MB_OK, nullptr, this);
    return true;
}

// The item number tells the actions apart in the log: 1 for a build, 2 for an emptied drive, 3 for
// a cleared database. The time is taken here, after the action has ended.
void CRecordDiskPage::WriteLogRecord(int item, const std::string& text)
{
    WritePageLog(m_log, LOG_KIND_RECORD_DISK, {{item, PageLogTimeNow(), text}});
}
