// The shared message box: the caption a program sets, the caller's own
// caption, the answer of a closed box, and the sink tests put in its place.

#include "SkinMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps its defaults when no box was found, as the box itself is gone by the time the caller
// looks.
struct tagSEEN {
    std::string title;
    std::string objectName;
    bool onTop = false;
};

// Opens the box, notes what a person sees, then closes it as the window
// manager's close would (the box's escape button).
tagSEEN ShowAndClose(win::UINT type, const char* caption, int* result)
{
    tagSEEN seen;
    // ShowMessageBox does not return until the box is closed, so the timer has to be running
    // before the call; its ticks arrive through the box's own event loop.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick may come before the box is up; the next one, 10 ms later, tries again.
        if (!box)
            return;
        poll.stop();
        seen.title = box->windowTitle().toStdString();
        seen.objectName = box->objectName().toStdString();
        seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box->reject();
    });
    poll.start();
    *result = ShowMessageBox(nullptr, "text", type, caption);
    return seen;
}

// The caption is shared by the whole program, so it is saved before a test and put back
// afterwards.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = MessageCaption(); }
    void TearDown() override
    {
        // The sink refers to a vector local to the test body, so it must be cleared before another
        // message is shown.
        SetMessageSinkForTesting(nullptr);
        SetMessageCaption(m_previous.c_str());
    }

    std::string m_previous;
};

} // namespace

TEST_F(MessageBoxTest, TheProgramsCaptionUnlessTheCallerNamesOne)
{
    SetMessageCaption("Probe");
    int result = 0;
    tagSEEN seen = ShowAndClose(win::MB_OKCANCEL, nullptr, &result);
    EXPECT_EQ(seen.title, "Probe");
    EXPECT_EQ(seen.objectName, "SkinMessageBox");
    EXPECT_TRUE(seen.onTop);
    EXPECT_EQ(result, win::IDCANCEL);

    seen = ShowAndClose(win::MB_OK, "Other", &result);
    EXPECT_EQ(seen.title, "Other");
    EXPECT_EQ(result, win::IDOK) << "a box with one button answers with it however it closes";
}

TEST_F(MessageBoxTest, ASinkTakesTheTextAndAnswersWithTheDefaultButton)
{
    std::vector<std::string> texts;
    SetMessageSinkForTesting([&](const std::string& text) { texts.push_back(text); });
    // The default button decides the answer: MB_DEFBUTTON2 turns Yes/No into No, but with MB_OK
    // there is no second button and the answer stays OK.
    const struct {
        win::UINT type;
        int answer;
    } cases[] = {
        {win::MB_OK, win::IDOK},
        {win::MB_OKCANCEL, win::IDOK},
        {win::MB_YESNO | win::MB_DEFBUTTON2, win::IDNO},
        {win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION, win::IDRETRY},
        {win::MB_OK | win::MB_DEFBUTTON2, win::IDOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowMessageBox(nullptr, "asked", c.type), c.answer) << c.type;
    ShowSkinMessage(nullptr);
    // Five cases plus the null message make six texts.
    EXPECT_EQ(texts.size(), std::size(cases) + 1);
    EXPECT_EQ(texts.front(), "asked");
    EXPECT_EQ(texts.back(), "") << "a null text is an empty one";
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "no box is made while a sink is set";
}
