#include "ThreadWarnings.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

// What Qt says when an object is touched from the wrong thread: the texts
// of QObject, QWidget, the timers, the socket notifiers, the pixmaps and the
// event dispatch, as their sources print them.
constexpr std::array<std::string_view, 9> kThreadPhrases{
    "different thread",
    "another thread",
    "Cannot create children for a parent",
    "Cannot set parent",
    "is not the object's thread",
    "Cannot move to target thread",
    "Timers can only be used with threads started with QThread",
    "outside the GUI thread",
    "must be created in the GUI thread",
};

QtMessageHandler g_previous = nullptr;
std::atomic<bool> g_installed{false};

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previous)
        g_previous(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const QByteArray text = message.toUtf8();
    if (!IsThreadWarning(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))))
        return;
    if (!::testing::UnitTest::GetInstance()->current_test_info()) {
        // A child process of a test (or no test running): its end is what
        // the parent looks at.
        std::fprintf(stderr, "Qt warned of an object used from a thread that does not own it; stopping\n");
        std::abort();
    }
    // Google Test's failures may be added from any thread.
    ADD_FAILURE() << "Qt warned of an object used from a thread that does not own it: " << text.constData();
}

} // namespace

bool IsThreadWarning(std::string_view text)
{
    for (std::string_view phrase : kThreadPhrases)
        if (text.find(phrase) != std::string_view::npos)
            return true;
    return false;
}

std::string ThreadWarningsIn(std::string_view standardError)
{
    std::string found;
    while (!standardError.empty()) {
        const std::size_t end = standardError.find('\n');
        const std::string_view line = standardError.substr(0, end);
        if (IsThreadWarning(line)) {
            found.append(line);
            found.push_back('\n');
        }
        if (end == std::string_view::npos)
            break;
        standardError.remove_prefix(end + 1);
    }
    return found;
}

void InstallThreadWarningHandler()
{
    if (g_installed.exchange(true))
        return;
    g_previous = qInstallMessageHandler(Handler);
}

} // namespace testsupport
