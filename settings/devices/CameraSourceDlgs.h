#pragma once

// The two popups that edit a non-board camera's source record (tagCAMERAEX,
// "CameraEx%d"): CCameraFileSourceDlg for a video file (kind 4: path and
// level), CNetworkSourceDlg for every other kind (address, port, user and
// password; for kind 5 also two serial ports) with a button that starts the
// camera's configuration program Norrish. Both attach a zeroed source record
// to a camera that has none, also when they are cancelled; only OK writes.

#include "CameraSetup.h"
#include "SkinDialog.h"

#include <functional>
#include <string>
#include <vector>

class CSkinButton;
class CSkinCombo;
class CSkinEdit;
class CSkinSlider;

// Skin text 767 with the limit put in for its "%d" (other '%' stay as they are).
std::string CutMessage(int limit);

class CCameraFileSourceDlg : public CSkinDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_CANCEL = 10200, IDC_OK = 10201, IDC_PANEL = 10202, IDC_PATH_LABEL = 10203, IDC_LEVEL_LABEL = 10204,
        IDC_PATH = 10205, IDC_BROWSE = 10206, IDC_LEVEL_SLIDER = 10207, IDC_LEVEL = 10208, IDC_BACKGROUND = 10209,
    };
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 187;

    explicit CCameraFileSourceDlg(QWidget* parent = nullptr);
    ~CCameraFileSourceDlg() override;

    void SetOptions(int channelCount, int startMode);
    void SetCameraRecord(tagCAMERASETUP* camera);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnHScroll(int id, int code, int pos) override;

    QWidget* Control(int id) const;
    // The file picker; tests answer it instead of a person.
    using FilePicker = std::function<std::string(QWidget* parent)>;
    void SetFilePickerForTesting(FilePicker picker) { m_picker = std::move(picker); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnOK() override;

    tagCAMERASETUP* m_pCamera = nullptr;
    int m_nChannels = 0;
    int m_nStartMode = 0;
    win::COLORREF m_crBack;
    std::vector<QWidget*> m_controls;
    FilePicker m_picker;
};

class CNetworkSourceDlg : public CSkinDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_PANEL = 10101, IDC_CANCEL = 10102, IDC_OK = 10103, IDC_ADDRESS_LABEL = 10104, IDC_PORT_LABEL = 10105,
        IDC_USER_LABEL = 10106, IDC_PASSWORD_LABEL = 10107, IDC_ADDRESS = 10108, IDC_PORT = 10109, IDC_USER = 10110,
        IDC_PASSWORD = 10111, IDC_CONFIGURE = 10112, IDC_POS_PORT_LABEL = 10113, IDC_PTZ_PORT_LABEL = 10114,
        IDC_POS_PORT = 10115, IDC_PTZ_PORT = 10116,
    };
    static constexpr int kWidth = 296;
    static constexpr int kHeightType5 = 243;
    static constexpr int kHeight = 183;
    static constexpr int kAddressLimit = 98;
    static constexpr int kPortLimit = 7;
    static constexpr const char* kProgram = "Norrish.exe";

    explicit CNetworkSourceDlg(QWidget* parent = nullptr);
    ~CNetworkSourceDlg() override;

    void SetOptions(int channelCount, int startMode, int cameraType);
    void SetCameraRecord(tagCAMERASETUP* camera);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;

    QWidget* Control(int id) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnOK() override;
    void StartConfiguration();

    tagCAMERASETUP* m_pCamera = nullptr;
    int m_nStartMode = 0;
    int m_nType = 0;
    win::COLORREF m_crBack;
    std::vector<QWidget*> m_controls;
};
