#pragma once

// The PTZ setup of one camera: the protocol from the PTZ protocol library,
// the receiver address, the serial port and its line settings, the
// protocol's three numbered settings and the camera's tour flag (both kept
// by the library itself), a button that starts the test tool Quintrel and
// one that opens the tour dialog.
//
// Use:
//     CPtzSetupDlg dialog(this);
//     dialog.SetCamera(&ptzRecord, cameraType, cameraIndex);
//     dialog.DoModal();
//
// Save (9802) writes the controls into the record; Close (9801) leaves it.
// The tour flag reaches the library as soon as it is clicked.

#include "CameraSetup.h"
#include "DevicePopupDlg.h"

#include "serialport/SerialPortList.h"

#include <optional>
#include <string>
#include <vector>

class CPtzSetupDlg : public CDevicePopupDlg {
    Q_OBJECT
public:
    static constexpr int kClose = 9801;
    static constexpr int kSave = 9802;
    static constexpr int kTest = 9803;
    static constexpr int kTourFlag = 9826;
    static constexpr int kTour = 9827;
    static constexpr int kProtocol = 9815;
    static constexpr int kAddress = 9825;
    static constexpr int kPort = 9816;
    static constexpr int kBaud = 9817;
    static constexpr int kDataBits = 9818;
    static constexpr int kParity = 9819;
    static constexpr int kStopBits = 9820;
    static constexpr int kFirstItem = 9821;  // 9821..9823: numbered settings 0..2
    static constexpr int kBackground = 9800;
    static constexpr int kSet = 1;
    static constexpr int kNameLimit = 49;

    explicit CPtzSetupDlg(QWidget* parent = nullptr);
    ~CPtzSetupDlg() override;

    void SetCamera(tagPTZSETUP* record, int cameraType, int cameraIndex);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;

    // The test tool's program and arguments for the current selections;
    // empty when a selection is missing.
    std::vector<std::string> TestArguments() const;

    // Where the serial ports are looked for (tests point it at a fake tree);
    // nullopt: the system's.
    static void SetSerialPortSource(std::optional<tagSERIALPORTSOURCE> source);

private:
    void FillLists();
    void ShowRecord();
    void FillItems(int protocol, bool select);
    void Save();
    void StartTestTool();
    void OpenTour();

    tagPTZSETUP* m_pRecord = nullptr;
    int m_nCameraType = -1;
    int m_nCamera = 0;
};
