#pragma once

// The holidays of one camera: date lists (every year, or one of ten years
// around today; month; day), a one-row time table of 24 hours painted with
// the six recording kinds, and the list of holidays with one letter per
// hour. Add, Update and Delete work on the list; Store (5152) replaces the
// camera record's holidays with the list and closes. Close, Enter and Escape
// leave the record as it was.

#include "CameraSetup.h"
#include "HolidayModel.h"
#include "DevicePopupDlg.h"

#include <array>
#include <string>

class CSkinCombo;
class CSkinListCtrl;
class CTimeTableCtrl;

class CHolidayDlg : public CDevicePopupDlg {
    Q_OBJECT
public:
    static constexpr int kClose = 5151;
    static constexpr int kStore = 5152;
    static constexpr int kTable = 5153;
    static constexpr int kYear = 5155;
    static constexpr int kMonth = 5156;
    static constexpr int kDay = 5157;
    static constexpr int kFirstKind = 5158;  // 5158..5163: values 1..6
    static constexpr int kAdd = 5164;
    static constexpr int kUpdate = 5165;
    static constexpr int kDelete = 5166;
    static constexpr int kList = 5170;
    static constexpr int kBackground = 5150;
    static constexpr int kSet = 0;

    explicit CHolidayDlg(QWidget* parent = nullptr);
    ~CHolidayDlg() override;

    void SetCameraRecord(tagCAMERASETUP* record);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;

    CSkinListCtrl* GetList() const { return m_pList; }
    CTimeTableCtrl* GetTable() const { return m_pTable; }
    const std::array<int, holiday::kHours>& GetHours() const { return m_nHours; }
    holiday::tagDATE GetEditorDate() const { return {m_nYear, m_nMonth, m_nDay}; }
    int GetLoadedRow() const { return m_nLoadedRow; }
    // The date text the lists give (the editor's year when no year is chosen).
    std::string ListDateText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool SwallowsEnterAndEscape() const override { return false; }

private:
    void FillDateLists();
    void ShowHolidays();
    void ShowEditors();
    void Today();
    void LoadRow(int row, int emptyValue);
    int SelectedRow() const;
    void SelectRow(int row);
    void AppendRow(const std::string& date, const std::array<int, holiday::kHours>& hours);
    void Add();
    void Update();
    void Delete();
    void ListClicked();
    void Store();
    static void SelectNumber(CSkinCombo* combo, int number);

    int m_nYear = 0;
    int m_nMonth = 1;
    int m_nDay = 1;
    std::array<int, holiday::kHours> m_nHours{};
    tagCAMERASETUP* m_pRecord = nullptr;
    int m_nLoadedRow = 0;
    CSkinListCtrl* m_pList = nullptr;
    CTimeTableCtrl* m_pTable = nullptr;
};
