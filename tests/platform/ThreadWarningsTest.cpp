// The tests' guard against objects used from threads that do not own them.

#include "ThreadWarnings.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QObject>

#include <thread>

namespace {

TEST(ThreadWarnings, KnowsQtsComplaintsAndNothingElse)
{
    // The last three rows are the counterexamples: a message that comes from Qt, or even speaks of
    // something still running, is no thread warning, and neither is empty text.
    const struct {
        const char* text;
        bool warning;
    } cases[] = {
        {"QObject::setParent: Cannot set parent, new parent is in a different thread", true},
        {"QObject::installEventFilter(): Cannot filter events for objects in a different thread.", true},
        {"QObject::startTimer: Timers cannot be started from another thread", true},
        {"QObject::killTimer: Timers cannot be stopped from another thread", true},
        {"QObject: Cannot create children for a parent that is in a different thread.", true},
        {"QObject::moveToThread: Current thread (0x1) is not the object's thread (0x2).", true},
        {"QPixmap: It is not safe to use pixmaps outside the GUI thread", true},
        {"QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", false},
        {"QProcess: Destroyed while process (\"x\") is still running.", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::IsThreadWarning(c.text), c.warning) << c.text;
    // Works line by line: of the three lines the middle one is kept, with a newline added, and its
    // neighbours are dropped.
    EXPECT_EQ(testsupport::ThreadWarningsIn("one\nQObject::setParent: Cannot set parent, new parent is in a different "
                                            "thread\nthree"),
              "QObject::setParent: Cannot set parent, new parent is in a different thread\n");
    EXPECT_EQ(testsupport::ThreadWarningsIn("nothing\nto see\n"), "");
}

// The macro catches failures reported from any thread and passes when there is exactly one,
// non-fatal and containing the given text. The expected failure therefore does not fail this test.
TEST(ThreadWarnings, AParentSetFromAnotherThreadFailsTheTest)
{
    QObject parent;
    QObject* child = nullptr;
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            std::thread worker([&] {
                child = new QObject;
                // The child belongs to the worker and the parent to the test's thread, so Qt
                // refuses the call and prints its warning.
                child->setParent(&parent);
            });
            worker.join();
        },
        "Cannot set parent");
    // Still without a parent, so nothing else would delete it.
    delete child;
}

} // namespace
