#pragma once

// The input test of a text source: opens a COM port with its line settings,
// a TCP listener or a UDP receiver as soon as it opens, and types every byte
// that arrives (line breaks and control bytes as CMonitorFeed shows them).
// The open button closes and opens the source again; closing the dialog
// closes it.
//
// Serial bytes arrive on the port's reader thread and are handed to the
// window thread without waiting for it; what arrives after the port closed
// is dropped. The text keeps its newest kLinesMax lines.

#include "TextPopup.h"
#include "capture/MonitorFeed.h"

#include <QHostAddress>

#include <atomic>
#include <memory>

class ACServer;
class CDataSocket;
class CRs232Port;

class CPortMonitorDlg : public CTextPopup {
    Q_OBJECT
public:
    static constexpr int kLinesMax = 2000;
    static constexpr const char* kOpenFailed = "Fail to open port!";
    enum EMode { MODE_SERIAL = 0, MODE_TCP = 1, MODE_UDP = 2 };

    explicit CPortMonitorDlg(QWidget* parent = nullptr);
    ~CPortMonitorDlg() override;

    int RunSerial(int port, int baud, char parity, int dataBits, float stopBits, int flow);
    // protocol 1 is UDP, any other a TCP listener.
    int RunNetwork(int protocol, int port);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;

    // The open/close step of the button.
    void OnOpenClose();
    bool IsOpen() const { return m_bOpen; }
    int GetMode() const { return m_nMode; }
    QString GetText() const;
    CRs232Port* GetSerialPort() const { return m_pSerial.get(); }

    // Tests bind their sockets to one address (every address otherwise).
    static void SetBindAddressForTesting(const QHostAddress& address);

private:
    static int Receive(void* owner, int id, int count, const unsigned char* bytes);
    void Type(const unsigned char* bytes, int count);
    void ShowError(const std::string& text);
    void CloseSource();

    std::unique_ptr<CRs232Port> m_pSerial;
    std::unique_ptr<ACServer> m_pServer;
    std::unique_ptr<CDataSocket> m_pUdp;
    int m_nPort = 1;
    char m_chParity = 'N';
    int m_nBaud = 9600;
    int m_nDataBits = 8;
    float m_fStopBits = 1.0f;
    int m_nFlow = 0;
    int m_nMode = MODE_SERIAL;
    bool m_bOpen = false;
    // Raised at every close: chunks queued before it are dropped.
    std::atomic<int> m_nGeneration{0};
    CMonitorFeed m_feed;
};
