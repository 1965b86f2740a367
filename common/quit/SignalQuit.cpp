#include "SignalQuit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal)
{
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Ends a window's modal loop as a cancel would, without asking its owner:
// the base class's done, so no override can keep it open.
void EndWindow(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->QDialog::done(QDialog::Rejected);
    else
        window->close();
}

// One line per window the signal closes, so a log tells what was left open.
void Announce(int signal, const QWidget* window)
{
    QString title = window->windowTitle();
    if (title.isEmpty())
        title = QString::fromLatin1(window->metaObject()->className());
    std::fprintf(stderr, "%s: ending on signal %d, closing \"%s\"\n",
                 QCoreApplication::applicationName().toLower().toStdString().c_str(), signal,
                 title.toStdString().c_str());
}

} // namespace

CSignalQuit::CSignalQuit(std::function<void()> exitAction, std::chrono::milliseconds grace)
    : m_exitAction(std::move(exitAction)), m_grace(grace)
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_pNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, this, [this] { Quit(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &m_oldTerm);
    ::sigaction(SIGINT, &action, &m_oldInt);
    m_bInstalled = true;
}

CSignalQuit::~CSignalQuit()
{
    if (m_watchdog.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_bDone = true;
        }
        m_done.notify_all();
        m_watchdog.join();
    }
    if (!m_bInstalled)
        return;
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    m_pNotifier.reset();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void CSignalQuit::Quit()
{
    char bytes[16];
    ssize_t n = 0;
    int signal = SIGTERM;
    while ((n = ::read(g_signalPipe[0], bytes, sizeof(bytes))) > 0)
        signal = bytes[n - 1];
    if (m_nSignal != 0)
        return;
    m_nSignal = signal;

    // The last word: a program that cannot end by itself ends as the signal
    // ends any process.
    m_watchdog = std::thread([this, signal] {
        std::unique_lock lock(m_mutex);
        if (m_done.wait_for(lock, m_grace, [this] { return m_bDone; }))
            return;
        std::fprintf(stderr, "ending on signal %d took too long\n", signal);
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    });

    // From now on a window that shows ends at once (a box the unwinding code
    // opens after one of these closed).
    qApp->installEventFilter(this);
    // An open popup menu runs a loop of its own above every window: it ends
    // first, as a click beside it would, so its caller sees no choice.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        Announce(signal, popup);
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    // Every modal window, the innermost first: each loop returns when the
    // handlers above it have.
    std::vector<QPointer<QWidget>> modal;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isModal())
            modal.emplace_back(window);
    }
    if (QWidget* active = QApplication::activeModalWidget()) {
        std::erase(modal, QPointer<QWidget>(active));
        modal.insert(modal.begin(), active);
    }
    for (const QPointer<QWidget>& window : modal) {
        if (!window)
            continue;
        Announce(signal, window);
        EndWindow(window);
    }
    if (m_exitAction)
        m_exitAction();
}

bool CSignalQuit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && (window->isModal() || window->windowType() == Qt::Popup)) {
            Announce(m_nSignal, window);
            QPointer<QWidget> guard(window);
            QMetaObject::invokeMethod(
                this,
                [guard] {
                    if (guard)
                        EndWindow(guard);
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
