#pragma once

// A signal that arrives while a popup menu waits for a person: the menu's
// own loop must end (as a click beside it would) so the program can end.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

namespace testsupport {

struct tagMENUSIGNAL {
    bool bMenuShown = false;    // the popup was up when the signal went
    bool bMenuReturned = false; // the code that opened it went on
    qint64 llMenuMs = -1;       // from the signal to the menu's return
    QImage menu;                // the popup as it was shown
};

// find: the widget whose menu opens, once it is there (null until then).
// open: opens the menu on it and returns when the menu has ended.
// Runs inside whatever loop the program runs; the signal is raised once the
// popup is the active one.
class CMenuSignal {
public:
    CMenuSignal(std::function<QWidget*()> find, std::function<void(QWidget*)> open, int signal = SIGTERM)
        : m_find(std::move(find)), m_open(std::move(open)), m_nSignal(signal)
    {
        m_findTimer.setInterval(20);
        QObject::connect(&m_findTimer, &QTimer::timeout, [this] {
            QWidget* target = m_find();
            if (!target || !target->isVisible())
                return;
            m_findTimer.stop();
            m_popupTimer.start();
            // The menu runs its loop in a call of its own, not inside this
            // timer's, so the watcher below keeps firing.
            QTimer::singleShot(0, [this, target] {
                m_open(target);
                m_state.bMenuReturned = true;
                if (m_clock.isValid())
                    m_state.llMenuMs = m_clock.elapsed();
            });
        });
        m_popupTimer.setInterval(20);
        QObject::connect(&m_popupTimer, &QTimer::timeout, [this] {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup || !popup->isVisible())
                return;
            m_popupTimer.stop();
            m_state.bMenuShown = true;
            m_state.menu = popup->grab().toImage();
            m_clock.start();
            ::raise(m_nSignal);
        });
        m_findTimer.start();
    }
    const tagMENUSIGNAL& State() const { return m_state; }

private:
    std::function<QWidget*()> m_find;
    std::function<void(QWidget*)> m_open;
    int m_nSignal;
    QTimer m_findTimer;
    QTimer m_popupTimer;
    QElapsedTimer m_clock;
    tagMENUSIGNAL m_state;
};

// Runs what a program's start runs, under the program's name (its lines on
// standard error start with it), and returns what it wrote there.
inline std::string RunAsProgram(const char* name, const std::function<void()>& run)
{
    const QString before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    ::testing::internal::CaptureStderr();
    run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    QCoreApplication::setApplicationName(before);
    return said;
}

// The first visible top-level widget of class T.
template <class T>
T* FindTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

} // namespace testsupport
