#pragma once

// The event-action editor: a five-tab popup (general, relay, e-mail, PTZ
// preset, phone and sound) that edits what one event of the recorder does.
// The event source (mode 1..6, see EventActionModel.h), whether the event
// has cameras and the event kind decide what is offered.
//
// Use:
//     CEventActionDlg dialog(this);
//     dialog.SetRelayCount(theApp.m_nRelayCount);
//     dialog.SetMode(eventaction::MODE_CAMERA);
//     dialog.SetHasCamera(1);
//     dialog.SetMailEnabled(mailOn);
//     dialog.SetAction(&record);
//     dialog.DoModal();
//
// The dialog works on a copy of the record: OK stores the controls into the
// copy and then replaces the caller's record with it; Cancel leaves the
// caller's record exactly as it was (use boxes and phone numbers included).

#include "EventAction.h"
#include "EventActionModel.h"
#include "SkinDialog.h"
#include "WaveAudio.h"

#include <array>
#include <map>
#include <string>

class CSkinButton;
class CSkinCombo;
class CSkinEdit;
class CSkinLabel;
class CSkinPanel;
class CSkinSlider;
class QTimer;

class CEventActionDlg : public CSkinDialog {
    Q_OBJECT
public:
    // Controls.
    static constexpr int kCancel = 9501;
    static constexpr int kOk = 9502;
    static constexpr int kFirstTab = 9503;  // 9503..9507: tabs 0..4
    static constexpr int kFrame = 9508;
    static constexpr int kSchedule = 9519;
    static constexpr int kSpeakerAction = 9512;
    static constexpr int kSpeaker = 9513;
    static constexpr int kDwellAction = 9516;
    static constexpr int kPopupAction = 9517;
    static constexpr int kPopupX = 9520;
    static constexpr int kPopupY = 9521;
    static constexpr int kUseSound = 9522;
    static constexpr int kPhone1 = 9531;
    static constexpr int kPhone2 = 9528;
    static constexpr int kPhone3 = 9529;
    static constexpr int kWavePath = 9530;
    static constexpr int kPlayTime = 9532;
    static constexpr int kBrowse = 9533;
    static constexpr int kPlay = 9534;
    static constexpr int kUseMail = 9538;
    static constexpr int kAttach = 9539;
    static constexpr int kSubject = 9540;
    static constexpr int kBody = 9541;
    static constexpr int kSendInterval = 9542;
    static constexpr int kFirstPtzCamera = 9543;  // 9543..9547
    static constexpr int kFirstPtzPreset = 9548;  // 9548..9552
    static constexpr int kUsePresets = 9560;
    static constexpr int kRelayDelayLabel = 9562;
    static constexpr int kRelayDelay = 9563;
    static constexpr int kFirstRelay = 9564;      // 9564 + relay index
    static constexpr int kUseRelay = 9580;
    static constexpr int kDwell = 9581;
    static constexpr int kDialInterval = 9582;
    static constexpr int kBackground = 9500;
    static constexpr int kSet = 1;

    static constexpr int kWidth = 429;
    static constexpr int kHeight = 411;
    // Texts are cut to these byte counts (never inside a character).
    static constexpr int kPhoneLimit = 28;
    static constexpr int kSubjectLimit = 78;
    static constexpr int kBodyLimit = 252;
    static constexpr int kWavePathLimit = 259;
    // A preview that the device never reports as played is ended this long
    // after its playing time.
    static constexpr int kWatchdogGraceMs = 2000;

    explicit CEventActionDlg(QWidget* parent = nullptr);
    ~CEventActionDlg() override;

    // Before DoModal.
    void SetRelayCount(int count);  // kept to 0..16
    void SetMode(int mode);
    void SetAction(tagEVENTACTION* record);
    void SetMailEnabled(int flag);
    void SetHasCamera(int flag);
    void SetEventKind(int kind);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;
    void OnHScroll(int id, int code, int pos) override;
    void OnOK() override;
    void OnDestroy() override;

    void InitLists();
    void LoadPtzTable();
    void ShowRecord();
    void FillPresetList(int row);
    void StoreGeneral();
    void StoreRelay();
    void StoreMail();
    void StoreSound();
    void StorePresets();

    // For tests and callers that look.
    int GetMode() const { return m_nMode; }
    int GetTab() const { return m_nTab; }
    int GetRelayCount() const { return m_nRelayCount; }
    int GetRelayRows() const { return m_nRelayRows; }
    int GetProtocol(int camera) const;
    win::COLORREF GetBackColor() const { return m_crBack; }
    // The record as edited so far (the caller's record changes on OK only).
    const tagEVENTACTION& GetWorkingRecord() const { return m_record; }
    CSkinButton* GetButton(int id) const;
    CSkinCombo* GetCombo(int id) const;
    CSkinEdit* GetEdit(int id) const;
    CSkinLabel* GetLabel(int id) const;
    CSkinSlider* GetSlider() const { return m_pSlider; }
    CSkinPanel* GetFrame() const { return m_pFrame; }
    CWaveAudio& GetWavePlayer() { return m_wave; }
    bool IsWatchdogRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void MakeControls();
    void ShowTab();
    void Enable(int id, bool enable);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    void SetEditText(int id, const char* text);
    std::string EditText(int id) const;
    // The number of a list's selected entry; false without a selection.
    bool SelectedNumber(int id, int& number) const;
    void SelectSeconds(int id, int seconds);
    void ShowDelayLabel(int seconds);
    void SetFieldRules(CSkinEdit* edit, int id);
    void PlayWave();
    void EndPlaying();

    void OnUseRelay();
    void OnUseMail();
    void OnUseSound();
    void OnUsePresets();
    void OnPhoneChanged(int id);
    void OnBrowse();

    CWaveAudio m_wave;
    std::array<int, 32> m_nProtocols;
    tagEVENTACTION* m_pCallerRecord = nullptr;
    tagEVENTACTION m_record{};
    int m_nRelayRows = 0;
    int m_nRelayCount = 0;
    int m_nTab = 0;
    win::COLORREF m_crBack;
    int m_nMailEnabled = -1;
    int m_nMode = 1;
    int m_nEventKind = 0;
    int m_nHasCamera = 0;
    bool m_bCreated = false;

    std::map<int, CSkinButton*> m_buttons;
    std::map<int, CSkinCombo*> m_combos;
    std::map<int, CSkinEdit*> m_edits;
    std::map<int, CSkinLabel*> m_labels;
    std::map<int, int> m_tabOf;  // control id -> tab (controls with no tab are absent)
    CSkinSlider* m_pSlider = nullptr;
    CSkinPanel* m_pFrame = nullptr;
    QTimer* m_pWatchdog = nullptr;
};
