#include "SkinWindow.h"

#include "Gdi.h"
#include "SkinDefs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// Enter and Escape never reach a control or the dialog's default buttons of a
// skinned window: they are dropped before dispatching, as the skinned dialogs
// pre-translate them away on Windows, so a key press never closes a page or
// presses a button the user did not click.
class CKeySwallower : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Escape)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* window = widget ? dynamic_cast<CSkinWindow*>(widget->window()) : nullptr;
        if (!window || window->KeepsFrameworkKeys())
            return false;
        if (!window->SwallowsEnterAndEscape()) {
            // The window handles them itself, whichever control has the
            // focus, as the dialog manager does before the control.
            if (event->type() == QEvent::KeyPress && widget != window) {
                QCoreApplication::sendEvent(window, event);
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // no shortcut may take the key either
            return false;
        }
        return true;
    }
};

void InstallKeySwallower()
{
    static CKeySwallower* swallower = nullptr;
    if (!swallower && qApp) {
        swallower = new CKeySwallower;
        swallower->setParent(qApp);
        qApp->installEventFilter(swallower);
    }
}

} // namespace

CSkinWindow::CSkinWindow(QWidget* parent, int templateId)
    : QDialog(parent), m_nTemplateId(templateId), m_fontWindow(TemplateFont(templateId))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(m_fontWindow);
    InstallKeySwallower();
}

CSkinWindow::~CSkinWindow() = default;

QFont CSkinWindow::TemplateFont(int templateId)
{
    switch (templateId) {
    case IDD_MAIN_MENU: return gdi::FontFromLogFont(gdi::MakeLogFont("MS Sans Serif", 11));
    case IDD_SETTING_PAGE: return gdi::FontFromLogFont(gdi::MakeLogFont("Arial", 16));
    default: return gdi::FontFromLogFont(gdi::MakeLogFont("System", 13, win::FW_BOLD));
    }
}

void CSkinWindow::SetWindowFont(const QFont& font)
{
    m_fontWindow = font;
    setFont(font);
}

int CSkinWindow::DoModal()
{
    m_bDestroyed = false;
    setResult(0);
    OnInitDialog();
    const int result = exec();
    if (!m_bDestroyed)
        OnDestroy();
    return result;
}

win::BOOL CSkinWindow::CreateModeless(QWidget* owner)
{
    m_bDestroyed = false;
    if (owner)
        setParent(owner, windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    setModal(false);
    OnInitDialog();
    show();
    return win::TRUE;
}

void CSkinWindow::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    hide();
    OnDestroy();
}

void CSkinWindow::EndDialog(int result)
{
    QDialog::done(result);
}

win::BOOL CSkinWindow::OnInitDialog()
{
    return win::TRUE;
}

void CSkinWindow::OnOK()
{
    EndDialog(win::IDOK);
}

void CSkinWindow::OnCancel()
{
    EndDialog(win::IDCANCEL);
}

void CSkinWindow::OnDestroy()
{
    m_bDestroyed = true;
    DestroyControls();
}

void CSkinWindow::accept()
{
    OnOK();
}

void CSkinWindow::reject()
{
    OnCancel();
}

win::BOOL CSkinWindow::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return win::FALSE;
    if (id == IDC_SKIN_CANCEL) {
        OnCancelButton();
        return win::TRUE;
    }
    if (id == IDC_SKIN_OK) {
        OnOkButton();
        return win::TRUE;
    }
    return win::FALSE;
}

void CSkinWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !DragsOnBackground()) {
        QDialog::mousePressEvent(event);
        return;
    }
    // SC_MOVE | HTCAPTION: the window manager moves the window where it can;
    // elsewhere (offscreen, some compositors) we follow the pointer ourselves.
    QWindow* handle = windowHandle();
    if (handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    m_bDragging = true;
    m_ptDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void CSkinWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_ptDragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CSkinWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bDragging && event->button() == Qt::LeftButton) {
        m_bDragging = false;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void CSkinWindow::keyPressEvent(QKeyEvent* event)
{
    // A window that keeps the framework's keys ends on them without its
    // own OK step (Enter: IDOK, Escape: IDCANCEL).
    if (m_bFrameworkKeys && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        EndDialog(win::IDOK);
        return;
    }
    if (m_bFrameworkKeys && event->key() == Qt::Key_Escape) {
        event->accept();
        EndDialog(win::IDCANCEL);
        return;
    }
    // QDialog would close on Escape and press a default button on Enter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        if (!SwallowsEnterAndEscape()) {
            // The framework's keys: Enter is the default OK, which stores
            // nothing, and Escape cancels.
            if (event->key() == Qt::Key_Escape)
                OnCancel();
            else
                EndDialog(win::IDOK);
        }
        return;
    }
    QDialog::keyPressEvent(event);
}
