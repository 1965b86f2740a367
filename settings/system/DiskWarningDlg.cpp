/*
 * Edits a record that holds a percentage, two either-or choices, a dated warning and an event
 * switch. OnInitDialog builds the controls, fills the combo lists and lets ShowRecord copy the
 * record into them, in that order, since a combo entry can be selected only once it exists. Clicks
 * on the boxes and radio buttons then at most switch other controls on and off, and OnOK reads the
 * controls back. Two things bypass OnOK: the term is stored as it is typed, and the event-action
 * editor changes its record in place. SetRecord comes first, as ShowRecord does nothing without a
 * record.
 */
#include "DiskWarningDlg.h"

#include "ControlFactory.h"
#include "EventActionDlg.h"
#include "Gdi.h"
#include "SettingApp.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "System.h"
#include "Vinchar.h"

#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSet = VINCHAR_SET_MAIN;
constexpr int kTextTooLong = 767;
constexpr int kDigits = 7;

} // namespace

CDiskWarningDlg::CDiskWarningDlg(QWidget* parent)
    : CSkinDialog(parent), m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CDiskWarningDlg::~CDiskWarningDlg() = default;

// Both pointers are kept and nothing is copied, so their targets must outlive the dialog.
void CDiskWarningDlg::SetRecord(tagDISKWARNSETUP* record, std::optional<tagEVENTACTION>* action)
{
    m_pRecord = record;
    m_pAction = action;
}

bool CDiskWarningDlg::Checked(int id) const
{
    const auto it = m_buttons.find(id);
    return it != m_buttons.end() && it->second->GetCheck() == BST_CHECKED;
}

// Looks the control up by id rather than in one of the maps, so the same call serves buttons,
// edits and combos.
void CDiskWarningDlg::Enable(int id, bool on)
{
    if (QWidget* control = GetDlgItem(this, id))
        control->setEnabled(on);
}

win::BOOL CDiskWarningDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    if (Vinchar_GetItemValueCount(kBackground, kSet) == 1)
        m_crBack = static_cast<win::COLORREF>(Vinchar_GetItemValue(kBackground, 0, kSet));
    resize(kWidth, kHeight);
    CreateControls();
    // Entries go in counting order from 0, so the list index is the hour or minute itself;
    // ShowRecord and OnOK pass it through unconverted.
    if (CSkinCombo* hour = m_combos[kHour])
        for (int h = 0; h < 24; ++h)
            hour->AddString(std::to_string(h).c_str());
    if (CSkinCombo* minute = m_combos[kMinute])
        for (int m = 0; m < 60; ++m)
            minute->AddString(std::to_string(m).c_str());
    if (CSkinCombo* percent = m_combos[kPercentList])
        for (int p : kPercents)
            percent->AddString(std::to_string(p).c_str());
    ShowRecord();
    return win::TRUE;
}

void CDiskWarningDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    if (m_panels.empty()) {
        const int ids[3] = {9204, 9205, 9206};
        const int texts[3] = {444, 0, 458};
        for (int i = 0; i < 3; ++i)
            if (CSkinPanel* panel = skinfactory::MakePanel(this, ids[i], kSet, texts[i]))
                m_panels[ids[i]] = panel;
    }
    if (m_buttons.empty()) {
        auto keep = [this](int id, CSkinButton* b) {
            if (b)
                m_buttons[id] = b;
        };
        keep(kCancel, skinfactory::MakeButton(this, kCancel, kSet, 351, EFaceSource::Common));
        keep(kOk, skinfactory::MakeButton(this, kOk, kSet, 350, EFaceSource::Common));
        keep(kEventAction, skinfactory::MakeButton(this, kEventAction, kSet, 569, EFaceSource::Common));
        keep(kNoPercent, skinfactory::MakeRadio(this, kNoPercent, kSet, 446, 1));
        keep(kPercent, skinfactory::MakeRadio(this, kPercent, kSet, 447, 1));
        keep(kOption0, skinfactory::MakeRadio(this, kOption0, kSet, 448, 2));
        keep(kOption1, skinfactory::MakeRadio(this, kOption1, kSet, 449, 2));
        keep(kSave1, skinfactory::MakeRadio(this, kSave1, kSet, 462, 3));
        keep(kSave0, skinfactory::MakeRadio(this, kSave0, kSet, 463, 3));
        keep(kDateWarning, skinfactory::MakeCheck(this, kDateWarning, kSet, 457, 0));
        keep(kEvent, skinfactory::MakeCheck(this, kEvent, kSet, 568, 0));
    }
    if (!m_pDate)
        m_pDate = skinfactory::MakeMaskEdit(this, kDate, kSet, "####-##-##", '_');
    // Seven digits at most, 9999999, keep the number well inside an int when OnTermChange converts
    // it.
    if (!m_pTerm && (m_pTerm = skinfactory::MakeEdit(this, kTerm, kSet, ES_NUMBER)))
        m_pTerm->SetFieldLimit(kDigits, kTextTooLong);
    // Unlike the button, label and panel maps, this one also stores null for a combo the skin
    // lacks, so code using m_combos must test the pointer and not just the key.
    if (m_combos.empty())
        for (int id : {kHour, kMinute, kPercentList})
            m_combos[id] = skinfactory::MakeCombo(this, id, kSet);
    if (m_labels.empty()) {
        const int ids[6] = {9213, 9214, 9215, 9216, 9223, 9224};
        const int texts[6] = {445, 459, 460, 461, 426, 427};
        for (int i = 0; i < 6; ++i)
            if (CSkinLabel* label = skinfactory::MakeLabel(this, ids[i], kSet, texts[i]))
                m_labels[ids[i]] = label;
    }
}

void CDiskWarningDlg::DestroyControls()
{
    skinfactory::DeleteKept(m_buttons, m_labels, m_panels, m_combos);
    delete m_pDate;
    m_pDate = nullptr;
    delete m_pTerm;
    m_pTerm = nullptr;
}

void CDiskWarningDlg::ShowRecord()
{
    if (!m_pRecord)
        return;
    tagDISKWARNSETUP& r = *m_pRecord;
    auto check = [this](int id, bool on) {
        if (m_buttons.count(id))
            m_buttons[id]->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    };
    // A value below 1 stands for no percentage; from 1 up the percentage list is enabled.
    check(kNoPercent, r.nValue < 1);
    check(kPercent, r.nValue >= 1);
    Enable(kPercentList, r.nValue >= 1);
    // A value not found in kPercents leaves the first entry selected.
    int position = 0;
    for (int i = 0; i < 12; ++i)
        if (kPercents[i] == r.nValue)
            position = i;
    if (CSkinCombo* percent = m_combos[kPercentList])
        percent->SetCurSel(position);
    check(kOption0, r.nOption == 0);
    check(kOption1, r.nOption == 1);
    check(kDateWarning, r.nDateUse != 0);
    for (int id : {kDate, kTerm, kHour, kMinute})
        Enable(id, r.nDateUse != 0);
    int year = r.nDateStart[0], month = r.nDateStart[1], day = r.nDateStart[2];
    // Year 0 counts as no start date, so today's is offered. It lives in local variables and
    // reaches the record only through OnOK with the date box ticked.
    if (year == 0) {
        win::SYSTEMTIME today{};
        win::GetLocalTime(&today);
        year = today.wYear;
        month = today.wMonth;
        day = today.wDay;
    }
    if (m_pDate) {
        char digits[64];
        // The mask supplies the dashes, so just the eight digits go in: 2024, 3, 5 becomes
        // "20240305" and fills ####-##-## as 2024-03-05.
        std::snprintf(digits, sizeof(digits), "%04d%02d%02d", year, month, day);
        m_pDate->SetText(digits);
    }
    if (CSkinCombo* hour = m_combos[kHour])
        hour->SetCurSel(r.nDateTime[0]);
    if (CSkinCombo* minute = m_combos[kMinute])
        minute->SetCurSel(r.nDateTime[1]);
    if (m_pTerm)
        m_pTerm->SetWindowText(std::to_string(r.nDateTerm).c_str());
    check(kSave1, r.nSave == 1);
    check(kSave0, r.nSave == 0);
    check(kEvent, r.nDateEvent != 0);
    Enable(kEventAction, r.nDateEvent != 0);
}

// Runs on each change of the term field and writes straight into the record, which is why OnOK has
// no line for it. An empty field gives 0 from atoi.
void CDiskWarningDlg::OnTermChange()
{
    if (!m_pRecord || !m_pTerm)
        return;
    m_pRecord->nDateTerm = std::atoi(m_pTerm->GetWindowText().c_str());
}

win::BOOL CDiskWarningDlg::OnCommand(int id, int code)
{
    if (id == kTerm && code == EN_CHANGE) {
        OnTermChange();
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CSkinDialog::OnCommand(id, code);
    switch (id) {
    case kNoPercent:
        if (Checked(kNoPercent))
            Enable(kPercentList, false);
        return win::TRUE;
    case kPercent:
        if (Checked(kPercent))
            Enable(kPercentList, true);
        return win::TRUE;
    case kDateWarning:
        for (int control : {kDate, kTerm, kHour, kMinute})
            Enable(control, Checked(kDateWarning));
        return win::TRUE;
    case kEvent: Enable(kEventAction, Checked(kEvent)); return win::TRUE;
    case kEventAction: OnEventAction(); return win::TRUE;
    case kOk: OnOK(); return win::TRUE;
    case kCancel: EndDialog(win::IDCANCEL); return win::TRUE;
    default: return CSkinDialog::OnCommand(id, code);
    }
}

// "yyyy-mm-dd" of a day that exists, from year 1.
bool CDiskWarningDlg::IsCalendarDate(const std::string& text)
{
    // The shape is checked before any conversion, so std::stoi below sees nothing but digits and
    // can't throw. A half-filled mask such as "2024-0_-05" fails on the '_'.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    // The month must be known to be 1 to 12 before it indexes kDays.
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years and 1900 is not, so 2000-02-29 passes and 1900-02-29 fails.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

void CDiskWarningDlg::OnOK()
{
    if (m_pRecord) {
        tagDISKWARNSETUP& r = *m_pRecord;
        // With neither button checked the stored value stays as it was.
        if (Checked(kNoPercent)) {
            r.nValue = 0;
        } else if (Checked(kPercent)) {
            const int sel = m_combos[kPercentList] ? m_combos[kPercentList]->GetCurSel() : 0;
            // An index outside 0 to 11, such as -1 for no selection, falls back to the first
            // entry, which keeps the lookup inside the table.
            r.nValue = kPercents[sel >= 0 && sel < 12 ? sel : 0];
        }
        if (Checked(kOption0))
            r.nOption = 0;
        else if (Checked(kOption1))
            r.nOption = 1;
        if (Checked(kDateWarning)) {
            int year = 0, month = 0, day = 0;
            const std::string date = m_pDate ? m_pDate->GetWindowText() : std::string();
            // A start date that is no calendar day would be stored as typed:
            // the user is told and the dialog stays open on the field.
            if (m_pDate && !IsCalendarDate(date)) {
                ShowMessageBox(this, kMsgBadDate, win::MB_OK | win::MB_ICONEXCLAMATION);
                m_pDate->setFocus();
                return;
            }
            // Without a date field the text is empty, so sscanf reads nothing and 0, 0, 0 is
            // stored, the year 0 that ShowRecord replaces with today.
            std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day);
            r.nDateStart[0] = year;
            r.nDateStart[1] = month;
            r.nDateStart[2] = day;
            r.nDateTime[0] = m_combos[kHour] ? m_combos[kHour]->GetCurSel() : 0;
            r.nDateTime[1] = m_combos[kMinute] ? m_combos[kMinute]->GetCurSel() : 0;
            r.nDateUse = 1;
        } else {
            // Just the switch is cleared; the stored date and time remain and are shown again next
            // time.
            r.nDateUse = 0;
        }
        // Anything but a checked kSave0 is stored as 1, also when neither button is checked.
        r.nSave = Checked(kSave0) ? 0 : 1;
        r.nDateEvent = Checked(kEvent) ? 1 : 0;
    }
    EndDialog(win::IDOK);
}

void CDiskWarningDlg::OnEventAction()
{
    if (!m_pAction)
        return;
    // The editor works on a record: one the settings file did not have starts empty.
    if (!m_pAction->has_value())
        m_pAction->emplace();
    CEventActionDlg editor;
    editor.SetRelayCount(theApp.m_nRelayCount);
    if (m_nMailEnabled == 0 || m_nMailEnabled == 1)
        editor.SetMailEnabled(m_nMailEnabled);
    // The editor writes into the optional's own value, so Cancel in this dialog doesn't take its
    // changes back.
    editor.SetAction(&m_pAction->value());
    editor.SetMode(eventaction::MODE_DISK);
    editor.DoModal();
}

void CDiskWarningDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}
