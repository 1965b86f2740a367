// The panel's bitmap buttons: the mouse state machine event by event, and
// real mouse input on real buttons (pictures shown, messages sent).

#include "LumbrikTestSupport.h"
#include "PanelToggleButton.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

using EImage = CPanelButtonModel::EImage;
using namespace lumbriktest;

namespace {

// Feeds a script of events: d down, u up (with the owner told when asked),
// c double click, i move inside, o move outside. Returns the notifications.
int RunScript(CPanelButtonModel& m, const std::string& script)
{
    int told = 0;
    for (char e : script) {
        switch (e) {
        case 'd': m.ButtonDown(); break;
        case 'u':
            told += m.ButtonUp();
            m.FinishButtonUp();
            break;
        case 'c': told += m.DoubleClick(); break;
        case 'i': m.Move(true); break;
        case 'o': m.Move(false); break;
        }
    }
    return told;
}

} // namespace

TEST(PanelButtonModel, PushButtonScripts)
{
    struct Case {
        const char* script;
        int told;
        EImage image;
    };
    const Case cases[] = {
        {"", 0, EImage::Normal},
        {"i", 0, EImage::Hover},
        {"io", 0, EImage::Normal},
        {"d", 0, EImage::Down},
        {"du", 1, EImage::Normal},
        {"idu", 1, EImage::Normal},
        // Pressed inside, released outside: nothing.
        {"dou", 0, EImage::Normal},
        // Out and back in while held: the press counts again.
        {"doiu", 1, EImage::Normal},
        {"doi", 0, EImage::Down},
        // A double click: once for the first click, once for the second.
        {"ducu", 2, EImage::Normal},
    };
    for (const Case& c : cases) {
        CPanelButtonModel m(false);
        m.SetEnabled(true);
        EXPECT_EQ(RunScript(m, c.script), c.told) << c.script;
        EXPECT_EQ(m.GetImage(), c.image) << c.script;
    }
}

TEST(PanelButtonModel, ToggleButtonScripts)
{
    struct Case {
        const char* script;
        int told;
        bool latched;
        EImage image;
    };
    const Case cases[] = {
        {"du", 1, true, EImage::Down},
        {"dudu", 2, false, EImage::Normal},
        // Latched, the pointer over it or away from it shows the down picture.
        {"dui", 1, true, EImage::Down},
        {"duio", 1, true, EImage::Down},
        {"i", 0, false, EImage::Hover},
        // A press flips the latch even when released outside (nothing told).
        {"dou", 0, true, EImage::Down},
        // A double click latches and tells twice.
        {"ducu", 2, true, EImage::Down},
    };
    for (const Case& c : cases) {
        CPanelButtonModel m(true);
        m.SetEnabled(true);
        EXPECT_EQ(RunScript(m, c.script), c.told) << c.script;
        EXPECT_EQ(m.IsLatched(), c.latched) << c.script;
        EXPECT_EQ(m.GetImage(), c.image) << c.script;
    }
}

TEST(PanelButtonModel, PressedStateAndEnabling)
{
    CPanelButtonModel m(true);
    // Nothing works before the pictures are set (enabled).
    EXPECT_EQ(RunScript(m, "du"), 0);
    m.SetEnabled(true);
    RunScript(m, "du");
    ASSERT_TRUE(m.IsLatched());
    // The owner releases it: normal picture, still latched ...
    m.SetPressedState(false);
    EXPECT_EQ(m.GetImage(), EImage::Normal);
    EXPECT_FALSE(m.IsPressedState());
    // ... so moving the pointer out shows the down picture again.
    m.Move(true);
    m.Move(false);
    EXPECT_EQ(m.GetImage(), EImage::Down);
    m.SetPressedState(true);
    EXPECT_TRUE(m.IsPressedState());

    m.SetEnabled(false);
    EXPECT_EQ(m.GetImage(), EImage::Disabled);
    EXPECT_EQ(RunScript(m, "duic"), 0);
    EXPECT_EQ(m.GetImage(), EImage::Disabled);
    m.SetEnabled(true);
    EXPECT_EQ(m.GetImage(), EImage::Normal);
    EXPECT_FALSE(m.IsCaptured());
}

TEST(PanelButtonModel, InsideMeansStrictlyInside)
{
    EXPECT_FALSE(CPanelButtonModel::StrictlyInside(0, 5, 26, 26));
    EXPECT_FALSE(CPanelButtonModel::StrictlyInside(5, 0, 26, 26));
    EXPECT_FALSE(CPanelButtonModel::StrictlyInside(26, 5, 26, 26));
    EXPECT_FALSE(CPanelButtonModel::StrictlyInside(5, 26, 26, 26));
    EXPECT_TRUE(CPanelButtonModel::StrictlyInside(1, 1, 26, 26));
    EXPECT_TRUE(CPanelButtonModel::StrictlyInside(25, 25, 26, 26));
}

namespace {

class CRecordingOwner : public IPanelOwner {
public:
    win::LRESULT OnPanelButtonMessage(win::UINT message, CPanelButton* button) override
    {
        told.emplace_back(message, button);
        if (onTold)
            onTold(button);
        return 0;
    }
    void OnPanelHScroll(CPanelSlider*, int, int) override {}
    std::vector<std::pair<win::UINT, CPanelButton*>> told;
    std::function<void(CPanelButton*)> onTold;
};

QImage Plain(QColor colour, QSize size = QSize(30, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A window with a push button and a toggle button, each 30 x 20, red normal,
// green down, yellow hover, blue disabled.
struct ButtonWindow {
    QWidget window;
    CRecordingOwner owner;
    CPanelButton* push = new CPanelButton(&window);
    CPanelToggleButton* toggle = new CPanelToggleButton(&window);

    ButtonWindow()
    {
        window.resize(200, 100);
        push->move(20, 20);
        toggle->move(100, 20);
        for (CPanelButton* b : {push, static_cast<CPanelButton*>(toggle)})
            EXPECT_TRUE(b->SetImagesFromPieces(&owner, Plain(Qt::red), Plain(Qt::green), Plain(Qt::yellow),
                                               Plain(Qt::blue)));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QRgb Shown(CPanelButton* b)
    {
        return window.grab().toImage().pixel(b->geometry().center()) & 0xFFFFFF;
    }
    QPoint At(CPanelButton* b) { return b->geometry().center(); }
};

} // namespace

TEST(PanelButton, ClicksThroughTheWindowSystem)
{
    ButtonWindow w;
    EXPECT_EQ(w.push->size(), QSize(30, 20));
    EXPECT_EQ(w.Shown(w.push), 0xFF0000u);

    MoveTo(&w.window, w.At(w.push));
    EXPECT_EQ(w.Shown(w.push), 0xFFFF00u);
    Press(&w.window, w.At(w.push));
    EXPECT_EQ(w.Shown(w.push), 0x00FF00u);
    Release(&w.window, w.At(w.push));
    ASSERT_EQ(w.owner.told.size(), 1u);
    EXPECT_EQ(w.owner.told[0], std::make_pair(WM_PANEL_BUTTON, w.push));

    // Pressed inside, released outside: nothing.
    Press(&w.window, w.At(w.push));
    MoveTo(&w.window, QPoint(5, 5));
    Release(&w.window, QPoint(5, 5));
    EXPECT_EQ(w.owner.told.size(), 1u);
    EXPECT_EQ(w.Shown(w.push), 0xFF0000u);

    // A double click tells twice in all.
    w.owner.told.clear();
    DoubleClick(&w.window, w.At(w.push));
    EXPECT_EQ(w.owner.told.size(), 2u);

    // Disabled: its picture, and no message.
    w.owner.told.clear();
    w.push->Enable(false);
    EXPECT_EQ(w.Shown(w.push), 0x0000FFu);
    Click(&w.window, w.At(w.push));
    EXPECT_TRUE(w.owner.told.empty());
}

TEST(PanelButton, ToggleShowsItsLatchAndPressedState)
{
    ButtonWindow w;
    Click(&w.window, w.At(w.toggle));
    ASSERT_EQ(w.owner.told.size(), 1u);
    EXPECT_EQ(w.owner.told[0].first, WM_PANEL_TOGGLE);
    EXPECT_TRUE(w.toggle->IsLatched());
    EXPECT_EQ(w.Shown(w.toggle), 0x00FF00u);

    // The owner's pressed state does not touch the latch: after it is
    // cleared, the pointer leaving shows the down picture again.
    w.toggle->SetPressed(false);
    EXPECT_EQ(w.Shown(w.toggle), 0xFF0000u);
    MoveTo(&w.window, QPoint(5, 5));
    EXPECT_EQ(w.Shown(w.toggle), 0x00FF00u);
    w.toggle->SetPressed(true);
    EXPECT_TRUE(w.toggle->IsPressed());

    // After a click the picture follows the latch, whatever the owner did
    // while it was told.
    w.owner.onTold = [&](CPanelButton*) { w.toggle->SetPressed(true); };
    Click(&w.window, w.At(w.toggle));
    EXPECT_FALSE(w.toggle->IsLatched());
    EXPECT_EQ(w.toggle->GetShownImage(), EImage::Normal);
}

TEST(PanelButton, MissingPicturesFallBackToTheNormalOne)
{
    QWidget window;
    CRecordingOwner owner;
    CPanelButton button(&window);
    EXPECT_TRUE(button.SetImagesFromPieces(&owner, Plain(Qt::red), QImage(), QImage(), QImage()));
    for (EImage image : {EImage::Down, EImage::Hover, EImage::Disabled})
        EXPECT_EQ(button.GetImage(image), Plain(Qt::red));
    // Without a normal picture the button still works.
    EXPECT_FALSE(button.SetImagesFromPieces(&owner, QImage(), QImage(), QImage(), QImage()));
    EXPECT_TRUE(button.IsButtonEnabled());
    // Built-in bitmaps that do not exist leave the pictures empty.
    EXPECT_FALSE(button.SetImagesFromResources(&owner, 99999, -1, -1, -1));
    EXPECT_TRUE(button.GetCurrentImage().isNull());
    // A negative number is the normal bitmap again.
    EXPECT_TRUE(button.SetImagesFromResources(&owner, 173, -1, 175, -1));
    EXPECT_EQ(button.GetImage(EImage::Down), button.GetImage(EImage::Normal));
    EXPECT_NE(button.GetImage(EImage::Hover), button.GetImage(EImage::Normal));
}
