#pragma once

// The general page (page kind 2): the recorder's name and location, screen
// and log options, the CD burner and the feature switches, each of which
// enables the popup that edits its details. Apply and OK save the system,
// sound and audio-input records and keep the automatic start and logon
// values of the registry in step; OK, and closing after an Apply, append one
// change-log record of kind 203.

#include "SettingPage.h"
#include "SensorSetup.h"
#include "settinglog/SettingLog.h"

#include <map>
#include <string>

class CSkinButton;
class CSkinCombo;
class CSkinEdit;
class CSkinLabel;
class CSkinPanel;
struct tagSYSTEMSETUP;
struct tagSOUNDSETUP;

class CGeneralPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 2;
    static constexpr int kTitleText = 43;

    // Control ids.
    static constexpr int kName = 4008;
    static constexpr int kLocation = 4009;
    static constexpr int kSplit = 4024;
    static constexpr int kFullScreen = 4025;
    static constexpr int kOutInterval = 4026;
    static constexpr int kAutoChange = 4027;
    static constexpr int kLogoff = 4040;
    static constexpr int kBurnerPath = 4038;
    static constexpr int kBurnOutside = 4037;
    static constexpr int kBurnSystem = 4048;
    static constexpr int kBrowseBurner = 4039;
    static constexpr int kAutoStart = 4050;
    static constexpr int kLogonButton = 4101;
    static constexpr int kRemoteNetwork = 4010;
    static constexpr int kSettingsBackup = 4081;
    static constexpr int kApply = 1204;

    static constexpr int kNameLimit = 48;
    static constexpr int kLocationLimit = 46;
    static constexpr int kTextNameCut = 761;
    static constexpr int kTextLocationCut = 767;
    static constexpr int kTextNoBurner = 768;
    static constexpr int kTextRegistryFailed = 1910;

    explicit CGeneralPage(QWidget* parent = nullptr);
    ~CGeneralPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;

    void FillCombos();
    void ShowValues();
    // false when nothing was saved (an outside burner without a program).
    bool OnApply();
    void LogChanges();
    void OnBrowseBurner();
    // The change-log text of the values in memory.
    std::string ChangeText() const;

    void OnDiskWarning();
    void OnMailSettings();
    void OnAudioInput();
    void OnShutdownSchedule();
    void OnLogStorage();
    void OnStartupEvent();
    void OnDiskErrorAction();
    void OnSettingsBackup();
    void OnRelaySchedule();
    void OnLogonAccount();
    void OnRemoteNetwork();

    CSkinButton* Button(int id) const;
    CSkinCombo* Combo(int id) const;
    CSkinEdit* Edit(int id) const;
    CSkinLabel* Label(int id) const;
    tagSYSTEMSETUP* System() const { return m_pSystem; }
    tagSOUNDSETUP* Sound() const { return m_pSound; }
    int IsApplied() const { return m_nApplied; }
    int IsLogonConfirmed() const { return m_nLogonConfirmed; }
    void SetLogonConfirmed(int confirmed) { m_nLogonConfirmed = confirmed; }

private:
    bool Saving(bool ok);
    void SetFeature(int box, int* field);
    void EnableWith(int button, bool on);
    void CutText(int id, char* field, std::size_t fieldSize, int limit);
    int LargestSplit() const;

    std::map<int, CSkinButton*> m_buttons;
    std::map<int, CSkinCombo*> m_combos;
    std::map<int, CSkinEdit*> m_edits;
    std::map<int, CSkinLabel*> m_labels;
    std::map<int, CSkinPanel*> m_panels;
    tagSYSTEMSETUP* m_pSystem = nullptr;
    tagSOUNDSETUP* m_pSound = nullptr;
    tagAUDIOINPUT m_audio{};
    int m_nDeviceCount = 1;  // the audio popup's devices, kept for the page's life
    int m_nDevice0 = 0;
    int m_nDevice1 = 1;
    CSettingLog m_log;  // change-log records of kind 203
    int m_nApplied = 0;
    int m_nLogonConfirmed = 0;
    std::string m_strAppliedText;  // the change-log text of the last Apply
};
