#pragma once

// The recording-disk page (page kind 1): the drives recording volumes can lie
// on, with their size, use and volumes; it builds a new recording database or
// extends it by the volumes asked for per drive, empties a drive's recording
// folder and clears a drive from the database. It acts at once (no Apply) and
// writes each action to the change log (kind 202).
//
// A database that cannot be opened is never replaced: building a new one is
// chosen only when none exists or the scan opened it and found no volume.

#include "SettingPage.h"
#include "VolumeScanner.h"
#include "settinglog/SettingLog.h"

#include <cstdint>
#include <map>
#include <string>

class CGradientProgress;
class CNumSpinEdit;
class CPieChart;
class CSkinButton;
class CSkinLabel;
class CSkinListCtrl;
class CSkinPanel;

class CRecordDiskPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 1;
    static constexpr int kTitleText = 256;

    // Control ids.
    static constexpr int kInfoFirstValue = 3005;
    static constexpr int kInfoThirdValue = 3006;
    static constexpr int kPie = 3007;
    static constexpr int kSpin = 3008;
    static constexpr int kSet = 3009;
    static constexpr int kStatus = 3011;
    static constexpr int kClearDrive = 3012;
    static constexpr int kClearDatabase = 3013;
    static constexpr int kBuild = 3014;
    static constexpr int kList = 3015;
    static constexpr int kTotalValue = 3017;
    static constexpr int kUsedValue = 3019;
    static constexpr int kFreeValue = 3021;
    static constexpr int kCapacityValue = 3023;
    static constexpr int kVolumesValue = 3025;
    static constexpr int kProgress = 3027;
    static constexpr int kDriveValue = 3028;

    // The message of a volume that could not be added: drive letter, number.
    static constexpr int kTextAddFailed = 1901;

    // `queries` (not owned) stands in for the platform's drive questions.
    explicit CRecordDiskPage(QWidget* parent = nullptr, CDriveQueries* queries = nullptr);
    ~CRecordDiskPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;

    void FillDriveList();
    void ShowSelectedDrive();
    void UpdateRow(int row);
    void OnSetAddCount();
    void OnClearDrive();
    void OnClearDatabase();
    void OnBuildDatabase();
    // mode 1 extends, 2 makes a new database. False when the database could
    // not be made or opened (nothing changed).
    bool BuildVolumes(int mode);
    void WriteLogRecord(int item, const std::string& text);

    // 1234567 -> "1,234,567", whatever the locale.
    static std::string FormatNumber(long long value);
    // used * 100 / total, 0 for a drive below 1 MB.
    static int Percent(std::uint32_t used, std::uint32_t total);

    CVolumeScanner& GetScanner() { return m_scanner; }
    CSkinListCtrl* GetList() const { return m_pList; }
    CPieChart* GetPie() const { return m_pPie; }
    CNumSpinEdit* GetSpin() const { return m_pSpin; }
    CGradientProgress* GetProgress() const { return m_pProgress; }
    CSkinLabel* GetLabel(int id) const;
    int GetPredictedPercent() const { return m_nPredicted; }
    int GetCurrentPercent() const { return m_nCurrent; }

protected:
    // Every position the build and the clear actions give the bar passes
    // here.
    virtual void SetProgress(int position);

private:
    int SelectedRow() const;
    // The drive entry a row stands for (rows list the present entries in order).
    tagDRIVEENTRY* EntryOfRow(int row);
    void SetLabel(int id, const std::string& text);
    void SetStatus(int textId);
    void SetCounterLabels();

    CVolumeScanner m_scanner;
    CSettingLog m_log;
    int m_nPredicted = 0;
    int m_nCurrent = 0;

    CSkinPanel* m_pPanels[3] = {};
    std::map<int, CSkinLabel*> m_labels;
    CPieChart* m_pPie = nullptr;
    CNumSpinEdit* m_pSpin = nullptr;
    CSkinButton* m_pSetButton = nullptr;
    CSkinButton* m_pActions[3] = {};  // 3012, 3013, 3014
    CSkinListCtrl* m_pList = nullptr;
    CGradientProgress* m_pProgress = nullptr;
};
