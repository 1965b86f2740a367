#pragma once

// The weekly automatic shutdown of the recorder PC: for each day (1 Sunday
// to 7 Saturday) whether it shuts down, and at which hour and minute. OK
// writes the seven slots of the page's record; Cancel leaves them.

#include "ControlPopup.h"
#include "SystemSetup.h"

#include <map>

class CShutdownScheduleDlg : public CControlPopup {
    Q_OBJECT
public:
    static constexpr int kCancel = 9100;
    static constexpr int kOk = 9101;
    static constexpr int kBackground = 9102;
    static constexpr int kFrame = 9103;
    static constexpr int kFirstDay = 9106;    // 9106..9112: days 1..7
    static constexpr int kFirstCombo = 9113;  // hour of day d: 9113 + 2(d-1); minute: one more
    static constexpr int kWidth = 308;
    static constexpr int kHeight = 329;

    explicit CShutdownScheduleDlg(QWidget* parent = nullptr);
    ~CShutdownScheduleDlg() override;

    // The first of seven slots, edited in place on OK.
    void SetShutdownTimes(tagSHUTDOWNTIME* times) { m_pSlots = times; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;

    static int HourCombo(int day) { return kFirstCombo + 2 * (day - 1); }
    static int MinuteCombo(int day) { return HourCombo(day) + 1; }

protected:

private:
    void FillCombos();
    void ShowValues();

    tagSHUTDOWNTIME* m_pSlots = nullptr;
};
