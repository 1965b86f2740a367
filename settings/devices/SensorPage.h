#pragma once

// The sensor page (page kind 4): the recorder's alarm sensor inputs, up to
// 32, and the event actions each one triggers. The sensor buttons choose the
// sensor shown; every change goes into the store's copy at once; Apply and
// OK write every sensor to the settings file; OK (and Cancel after an Apply)
// records the sensors shown in the change log.

#include "SensorSetup.h"
#include "SettingPage.h"
#include "settinglog/SettingLog.h"

#include <array>
#include <map>
#include <string>

class CSkinButton;
class CSkinCombo;
class CSkinEdit;
class CSkinLabel;
class CSkinPanel;

class CSensorPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 4;
    static constexpr int kTitleText = 155;
    static constexpr int kOk = 1202;
    static constexpr int kKeyboard = 1203;
    static constexpr int kApply = 1204;
    static constexpr int kFirstSensor = 6001;  // 6000 + sensor number
    static constexpr int kForceSave = 6039;
    static constexpr int kUse = 6040;
    static constexpr int kEvent = 6041;
    static constexpr int kName = 6042;
    static constexpr int kCameras = 6043;
    static constexpr int kChooseCameras = 6044;
    static constexpr int kEventActions = 6045;
    static constexpr int kType = 6046;
    static constexpr int kInterval = 6047;
    static constexpr int kFrame = 6033;
    static constexpr int kSensorLabel = 6034;
    static constexpr int kNameLimit = 99;

    explicit CSensorPage(QWidget* parent = nullptr);
    ~CSensorPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;

    void ShowSensor(int index);
    void LogChanges();

    int GetCurrentSensor() const { return m_nCurrent; }
    bool IsShown(int index) const { return index >= 0 && index < MAX_SENSOR && m_nShown[static_cast<std::size_t>(index)]; }
    bool IsApplied() const { return m_nApplied != 0; }
    int GetSensorCount() const;
    tagSENSORSETUP* GetSensor(int index) const;
    QWidget* GetControl(int id) const;

    // The check intervals offered, in milliseconds.
    static const std::array<int, 10>& CheckIntervals();
    // The linked cameras below the channel count, each number from 1 in
    // `format` ("%d ," when a sensor is shown, "%d, " after the picker).
    static std::string CameraText(const tagSENSORSETUP& sensor, int channelCount, const char* format);

private:
    void EnableFields(bool use);
    // False (and the user told) when the sensors could not be saved.
    bool SaveAll();
    void ChooseCameras();
    void EditEventActions();
    bool HasLinkedCamera() const;

    std::array<CSkinButton*, MAX_SENSOR> m_pSensorButtons{};
    std::map<int, QWidget*> m_controls;
    tagSENSORSETUP* m_pSensors = nullptr;
    tagSENSORSETUP* m_pCurrent = nullptr;
    CSettingLog m_log;
    std::array<int, MAX_SENSOR> m_nShown{};
    int m_nCurrent = 0;
    int m_nApplied = 0;
};
