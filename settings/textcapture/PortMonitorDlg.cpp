/*
 * Opens one input source and types what it receives into a read-only text box. RunSerial or
 * RunNetwork stores the settings and starts the modal loop, whose OnInitDialog opens the source
 * through OnOpenClose, the same toggle that the button uses. All three kinds of source deliver to
 * the static Receive, which passes the bytes to Type on the window's thread. m_bOpen and
 * m_nGeneration decide whether bytes that were queued from another thread may still be shown.
 */
#include "PortMonitorDlg.h"

#include "SkinMessageBox.h"
#include "capture/DataSocket.h"
#include "serialport/Rs232Port.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>

namespace {

enum {
    IDC_TEXT = 13169,
    IDC_OPEN = 13170,
    IDC_CLOSE = 13171,
};

// One address is shared by all instances. It is returned by reference so that the test setter can
// replace it, which affects sockets created afterwards.
QHostAddress& BindAddress()
{
    static QHostAddress address(QHostAddress::Any);
    return address;
}

} // namespace

CPortMonitorDlg::CPortMonitorDlg(QWidget* parent) : CTextPopup(parent, 450, 400) { SetFrameworkKeys(true); }

// Closes the source while the members that its callback uses still exist.
CPortMonitorDlg::~CPortMonitorDlg() { CloseSource(); }

void CPortMonitorDlg::SetBindAddressForTesting(const QHostAddress& address) { BindAddress() = address; }

// The settings must be stored before DoModal, because the port is opened during the dialog's
// initialisation. The call returns when the dialog has closed.
int CPortMonitorDlg::RunSerial(int port, int baud, char parity, int dataBits, float stopBits, int flow)
{
    m_nMode = MODE_SERIAL;
    m_nPort = port;
    m_nBaud = baud;
    m_chParity = parity;
    m_nDataBits = dataBits;
    m_fStopBits = stopBits;
    m_nFlow = flow;
    return DoModal();
}

int CPortMonitorDlg::RunNetwork(int protocol, int port)
{
    m_nMode = protocol == 1 ? MODE_UDP : MODE_TCP;
    m_nPort = port;
    return DoModal();
}

void CPortMonitorDlg::CreateControls()
{
    m_controls.Edit(IDC_TEXT, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_READONLY);
    m_controls.Button(IDC_OPEN, 668);
    m_controls.Button(IDC_CLOSE, 228);
    if (CSkinEdit* text = m_controls.Get<CSkinEdit>(IDC_TEXT); text && text->TextEdit())
        text->TextEdit()->setMaximumBlockCount(kLinesMax);
}

win::BOOL CPortMonitorDlg::OnInitDialog()
{
    CTextPopup::OnInitDialog();
    OnOpenClose();
    return win::TRUE;
}

void CPortMonitorDlg::DestroyControls()
{
    // The source goes before the controls, as closing updates the button and arriving bytes need
    // the text box. The test matters because OnOpenClose is a toggle and would open a closed
    // source.
    if (m_bOpen)
        OnOpenClose();
    CTextPopup::DestroyControls();
}

QString CPortMonitorDlg::GetText() const
{
    const CSkinEdit* text = m_controls.Get<CSkinEdit>(IDC_TEXT);
    return text && text->TextEdit() ? text->TextEdit()->toPlainText() : QString();
}

// Used by the serial port; the TCP server's error sink shows its box directly. The text is
// captured by value, since the caller's string may be gone when the queued call runs.
void CPortMonitorDlg::ShowError(const std::string& text)
{
    // Reports of the port never hold up the thread that makes them.
    QMetaObject::invokeMethod(
        this, [this, text] { ShowMessageBox(this, text.c_str(), win::MB_OK | win::MB_ICONERROR, CRs232Port::kErrorTitle); },
        Qt::QueuedConnection);
}

void CPortMonitorDlg::CloseSource()
{
    // Raised before the port closes, so that chunks already queued stop matching at once.
    ++m_nGeneration;
    if (m_pSerial)
        m_pSerial->ClosePort();
    m_pSerial.reset();
    m_pServer.reset();
    m_pUdp.reset();
    m_bOpen = false;
}

void CPortMonitorDlg::OnOpenClose()
{
    CSkinButton* button = m_controls.Get<CSkinButton>(IDC_OPEN);
    // The button stays disabled during the change, so a click while a message box is open cannot
    // start a second one.
    if (button)
        button->setEnabled(false);
    // The range applies to the TCP and UDP branches; a serial port number goes to InitPort
    // unchecked here.
    const bool validPort = m_nPort >= 1 && m_nPort <= 65535;
    if (m_bOpen) {
        CloseSource();
    } else if (m_nMode == MODE_TCP) {
        m_pServer = std::make_unique<ACServer>(this, Receive, 0, 0);
        m_pServer->SetErrorSink([this](const std::string& text) { ShowMessageBox(this, text.c_str()); });
        // The conditions run in order and stop at the first failure, so listening is tried only on
        // a socket that was created. After a failure the object is dropped and the next try starts
        // with a new one.
        if (validPort && m_pServer->Create(static_cast<win::UINT>(m_nPort), CAPTURE_SOCK_STREAM, BindAddress()) &&
            m_pServer->Listen(ACServer::kBacklog)) {
            m_bOpen = true;
        } else {
            m_pServer.reset();
            ShowMessageBox(this, kOpenFailed);
        }
    } else if (m_nMode == MODE_UDP) {
        m_pUdp = std::make_unique<CDataSocket>(this, Receive, 0);
        if (validPort && m_pUdp->Create(static_cast<win::UINT>(m_nPort), CAPTURE_SOCK_DGRAM, BindAddress())) {
            m_bOpen = true;
        } else {
            m_pUdp.reset();
            ShowMessageBox(this, kOpenFailed);
        }
    } else {
        if (!m_pSerial) {
            m_pSerial = std::make_unique<CRs232Port>();
            m_pSerial->SetCallback(Receive);
            m_pSerial->SetErrorSink([this](const std::string& text) { ShowError(text); });
        }
        if (m_pSerial->InitPort(this, m_nPort, m_nBaud, m_chParity, m_nDataBits, m_fStopBits, m_nFlow,
                                win::EV_RXCHAR)) {
            // Bytes from the reader thread may arrive before m_bOpen is set, but their queued
            // calls have to wait for this thread.
            m_pSerial->StartMonitoring();
            m_bOpen = true;
        } else {
            // The port object stays for the next try with the same settings.
            ShowMessageBox(this, kOpenFailed);
        }
    }
    if (button) {
        // The caption follows the result, so a failed opening shows the same text as a closed
        // source.
        button->SetWindowText(Vinchar_GetText(m_bOpen ? 668 : 669, VINCHAR_SET_MAIN));
        button->setEnabled(true);
    }
}

int CPortMonitorDlg::Receive(void* owner, int, int count, const unsigned char* bytes)
{
    auto* self = static_cast<CPortMonitorDlg*>(owner);
    if (!self || count <= 0)
        return 0;
    // Bytes that arrive on the window's own thread need no queue and are typed before the call
    // returns.
    if (QThread::currentThread() == self->thread()) {
        self->Type(bytes, count);
        return count;
    }
    // From the reader thread: a copy goes to the window thread, which drops
    // it when the port was closed meanwhile.
    const int generation = self->m_nGeneration.load();
    // This constructor copies the bytes, so the caller may reuse its buffer as soon as Receive
    // returns.
    QByteArray chunk(reinterpret_cast<const char*>(bytes), count);
    QMetaObject::invokeMethod(
        self,
        [self, generation, chunk] {
            // The open flag alone is not enough. A chunk queued under generation 0 may run after a
            // close and a new opening: the flag is true again, but the generation is 1, so the
            // chunk is dropped.
            if (generation == self->m_nGeneration.load() && self->m_bOpen)
                self->Type(reinterpret_cast<const unsigned char*>(chunk.constData()), static_cast<int>(chunk.size()));
        },
        Qt::QueuedConnection);
    return count;
}

void CPortMonitorDlg::Type(const unsigned char* bytes, int count)
{
    const QString text = m_feed.Feed(bytes, count);
    CSkinEdit* edit = m_controls.Get<CSkinEdit>(IDC_TEXT);
    QPlainTextEdit* box = edit ? edit->TextEdit() : nullptr;
    if (!box || text.isEmpty())
        return;
    // A separate cursor inserts at the end, so the box's own cursor does not have to be moved
    // there.
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

win::BOOL CPortMonitorDlg::OnCommand(int id, int code)
{
    if (code == BN_CLICKED && id == IDC_OPEN) {
        OnOpenClose();
        return win::TRUE;
    }
    if (code == BN_CLICKED && id == IDC_CLOSE) {
        OnCancel();
        return win::TRUE;
    }
    return CTextPopup::OnCommand(id, code);
}
