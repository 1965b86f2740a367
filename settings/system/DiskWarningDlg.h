#pragma once

// The disk warning popup: when the recorder warns about its recording disks,
// at a percentage of disk use and from a start date and time for a term,
// with an event action. It edits the disk-warning block of the general
// page's system record in place; the page writes it with the rest. The term
// is stored as it is typed, so it outlives a Cancel, and so do the changes
// made in the event-action editor.

#include "SkinDialog.h"
#include "SystemSetup.h"

#include <map>
#include <optional>
#include <string>

class CMaskEdit;
class CSkinButton;
class CSkinCombo;
class CSkinEdit;
class CSkinLabel;
class CSkinPanel;

class CDiskWarningDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* kMsgBadDate = "The start date is not a date: enter it as year-month-day.";
    // Whether the text is "yyyy-mm-dd" of a day that exists.
    static bool IsCalendarDate(const std::string& text);

    static constexpr int kCancel = 9200;
    static constexpr int kOk = 9201;
    static constexpr int kBackground = 9203;
    static constexpr int kNoPercent = 9207;
    static constexpr int kPercent = 9208;
    static constexpr int kOption0 = 9209;
    static constexpr int kOption1 = 9210;
    static constexpr int kSave1 = 9211;
    static constexpr int kSave0 = 9212;
    static constexpr int kDate = 9217;
    static constexpr int kTerm = 9218;
    static constexpr int kHour = 9219;
    static constexpr int kMinute = 9220;
    static constexpr int kPercentList = 9221;
    static constexpr int kDateWarning = 9222;
    static constexpr int kEvent = 9225;
    static constexpr int kEventAction = 9226;
    static constexpr int kWidth = 406;
    static constexpr int kHeight = 563;
    static constexpr int kPercents[12] = {99, 98, 97, 96, 95, 90, 85, 80, 75, 70, 65, 60};

    explicit CDiskWarningDlg(QWidget* parent = nullptr);
    ~CDiskWarningDlg() override;

    // The disk-warning block and the date warning's event action beside it.
    void SetRecord(tagDISKWARNSETUP* record, std::optional<tagEVENTACTION>* action);
    // The system's e-mail use, passed on to the event-action editor when 0 or 1.
    void SetMailEnabled(int enabled) { m_nMailEnabled = enabled; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;

    win::COLORREF GetBackColor() const { return m_crBack; }
    int GetMailEnabled() const { return m_nMailEnabled; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Opens the event-action editor on the record (made empty when absent).
    void OnEventAction();

private:
    void ShowRecord();
    void OnTermChange();
    bool Checked(int id) const;
    void Enable(int id, bool on);

    std::map<int, CSkinButton*> m_buttons;
    std::map<int, CSkinLabel*> m_labels;
    std::map<int, CSkinPanel*> m_panels;
    std::map<int, CSkinCombo*> m_combos;
    CMaskEdit* m_pDate = nullptr;
    CSkinEdit* m_pTerm = nullptr;
    win::COLORREF m_crBack;
    tagDISKWARNSETUP* m_pRecord = nullptr;
    std::optional<tagEVENTACTION>* m_pAction = nullptr;
    int m_nMailEnabled = -1;
};
