#pragma once

// The channel picker: one tick box per channel, four to a row, with All,
// None, OK and Cancel. OK writes a 0 or 1 per channel into the caller's
// array and the number ticked into the caller's count; Cancel writes nothing.
// Flags at or beyond the channel count are never touched. The users page,
// the backup schedule page and the sensor page open it.
//
// Its skin items (9001 box size, 9002..9005 buttons, 9038 frame, 9039
// background colour) come from the main skin set.

#include "SkinDialog.h"

#include <array>

class CSkinButton;
class CSkinPanel;

class CChannelSelectDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kMaxChannels = 32;

    explicit CChannelSelectDlg(QWidget* parent = nullptr);
    ~CChannelSelectDlg() override;

    // 0..32; a larger count is cut to 32, a negative one is 0.
    void SetChannelCount(int count);
    // Where OK writes: the number ticked, and one flag per channel (the
    // array holds at least the channel count). Read to preset the boxes.
    void SetResult(int* selectedCount, int* flags);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    // Ticks each box whose flag is 1.
    void ShowChecks();

    int GetChannelCount() const { return m_nChannelCount; }
    int GetRows() const { return m_nRows; }
    CSkinButton* GetCheck(int channel) const;
    CSkinButton* GetButton(int id) const;
    CSkinPanel* GetPanel() const { return m_pPanel; }
    win::COLORREF GetBackColor() const { return m_crBack; }

    static constexpr int kCancel = 9002;
    static constexpr int kOk = 9003;
    static constexpr int kNone = 9004;
    static constexpr int kAll = 9005;
    static constexpr int kFirstCheck = 9006;  // 9005 + channel number counted from 1

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nRows = 0;
    std::array<CSkinButton*, 4> m_pButtons{};  // 9002, 9003, 9004, 9005
    std::array<CSkinButton*, kMaxChannels> m_pChecks{};
    CSkinPanel* m_pPanel = nullptr;
    win::COLORREF m_crBack;
    int m_nChannelCount = 0;
    int* m_pSelectedCount = nullptr;
    int* m_pFlags = nullptr;
};
