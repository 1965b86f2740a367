#pragma once

// The audio input setup: the mode of the recorder's sound input (radio
// buttons 9440..9443 for modes 1, 2, 4 and 16), the capture device or the
// two devices, and the input level 0..255; a button starts the audio setup
// program Lorvick. The dialog edits the caller's tagAUDIOINPUT and the
// caller's device count and device indices: all of them together on OK, and
// none of them on Close.

#include "DirectSound.h"
#include "SensorSetup.h"
#include "DevicePopupDlg.h"

#include <array>
#include <vector>

class CSkinLabel;
class CSkinSlider;

inline constexpr int MAX_AUDIO_DEVICE = 20;

struct tagAUDIODEVICE {
    win::GUID guid;
    char szDescription[255];
    char szModule[257];
};

// The capture devices in the system's order, the primary device left out,
// at most 20; returns how many were written to out.
int EnumAudioCaptureDevices(tagAUDIODEVICE out[MAX_AUDIO_DEVICE]);

namespace audioinput {
// The enumeration's callback (context: a std::vector<tagAUDIODEVICE>*).
win::BOOL EnumCallback(win::GUID* guid, win::LPCSTR description, win::LPCSTR module, win::LPVOID context);
} // namespace audioinput

class CAudioInputDlg : public CDevicePopupDlg {
    Q_OBJECT
public:
    static constexpr int kClose = 9400;
    static constexpr int kStore = 9401;
    static constexpr int kSetupProgram = 9446;
    static constexpr int kFirstMode = 9440;  // 9440..9443: modes 1, 2, 4, 16
    static constexpr int kFirstDevice = 9447;
    static constexpr int kSecondDevice = 9448;
    static constexpr int kLevel = 9445;
    static constexpr int kLevelLabel = 9407;
    static constexpr int kBackground = 9405;
    static constexpr int kSet = 1;
    static constexpr int kTextSameDevice = 778;

    explicit CAudioInputDlg(QWidget* parent = nullptr);
    ~CAudioInputDlg() override;

    void SetAudioSettings(tagAUDIOINPUT* record);
    void SetDeviceSelection(int* deviceCount, int* firstDevice, int* secondDevice);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnHScroll(int id, int code, int pos) override;

    int GetDeviceCount() const { return m_nFound; }
    const tagAUDIODEVICE& GetDevice(int i) const { return m_devices[static_cast<std::size_t>(i)]; }
    int GetWorkingMode() const { return m_nMode; }
    int GetWorkingLevel() const { return m_nLevel; }
    int GetWorkingDeviceCount() const { return m_nDevicesUsed; }
    CSkinSlider* GetSlider() const { return m_pSlider; }
    CSkinLabel* GetLevelLabel() const { return m_pLevelLabel; }

private:
    void FillDevices();
    void ShowValues();
    void ModeChosen(int index);
    void Store();
    void StartSetupProgram();
    void ShowLevel();

    CSkinSlider* m_pSlider = nullptr;
    CSkinLabel* m_pLevelLabel = nullptr;
    tagAUDIOINPUT* m_pRecord = nullptr;
    int m_nDeviceTotal = 0;  // "NUMOFDEVICE", carried through
    int m_nMode = 0;
    int m_nLevel = 0;
    int* m_pDeviceCount = nullptr;
    int* m_pFirstDevice = nullptr;
    int* m_pSecondDevice = nullptr;
    int m_nDevicesUsed = 0;  // the caller's device count as the dialog will store it
    std::array<tagAUDIODEVICE, MAX_AUDIO_DEVICE> m_devices{};
    int m_nFound = 0;
};
