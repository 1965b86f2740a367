// Screenshots of sample windows built from the default skin, saved under the
// build folder (screenshots/) for a person to look at, with a few checks that
// what is drawn is what the skin gives.

#include "SkinFactory.h"
#include "UiTestSupport.h"
#include "Gdi.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <memory>
#include <vector>

namespace {

// Looks at the first character, so variant may be empty but not null.
std::string SkinPath(const char* variant)
{
    const std::string bin = OSTREL_BIN_DIR;
    return *variant ? bin + "/skin-variants/" + variant + "/Harnix.ini" : bin + "/skin/Harnix.ini";
}

// OSTREL_BIN_DIR must be a string literal for the joining here to compile. mkpath also succeeds
// when the folder already exists, and the extension in name decides the image format that is
// saved.
QString ShotPath(const QString& name)
{
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// A window that paints one skin item as its background, as every skinned
// window does.
class CPreviewWindow : public CSkinWindow {
public:
    CPreviewWindow(int backgroundId, int set, int templateId)
        : CSkinWindow(nullptr, templateId), m_nBackground(backgroundId), m_nSet(set)
    {
        // Only the item's size is used; its position in the skin does not move the window.
        win::RECT r{};
        Vinchar_GetItemRect(backgroundId, &r, set);
        resize(r.right - r.left, r.bottom - r.top);
    }
    // Owns the controls alongside Qt's parent link. Members are destroyed before the QWidget base,
    // so a control deleted here takes itself off its parent's child list first and is not deleted
    // twice. Do not delete a kept control elsewhere.
    std::vector<std::unique_ptr<QWidget>> controls;
    // Passes null through without storing it, so a caller can wrap a factory call and still test
    // the result.
    template <class T>
    T* Keep(T* control)
    {
        if (control)
            controls.emplace_back(control);
        return control;
    }
    std::vector<std::pair<int, int>> captions;  // item, text

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The background goes first, since captions drawn before it would be painted over. Texts
        // are looked up again at each paint, so the skin must stay loaded as long as the window
        // can be painted.
        QPainter painter(this);
        Vinchar_DrawBackground(m_nBackground, &painter, 0, m_nSet);
        for (const auto& [item, text] : captions)
            Vinchar_DrawItemLabel(item, &painter, Vinchar_GetText(text, 1), m_nSet);
    }

private:
    int m_nBackground;
    int m_nSet;
};

// The windows are locals of the test bodies and are gone before TearDown unloads the skin they
// draw from. Keep them out of the fixture's members, which outlive TearDown.
struct CSampleWindows : ::testing::Test {
    void TearDown() override { Vinchar_UnloadSkin(); }
    void Load(const char* variant)
    {
        ASSERT_EQ(Vinchar_LoadSkin(SkinPath(variant).c_str(), nullptr, 1), 1);
        ASSERT_EQ(Vinchar_InitSkin(nullptr, 1), 1);
    }
    static QImage Shoot(QWidget& window, const QString& name)
    {
        // The window has to be on screen and its pending events handled before the grab, so that
        // the picture shows the settled state. A failed save is reported, but the image is still
        // returned for the pixel checks.
        ShowAndWait(window);
        QApplication::processEvents();
        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(ShotPath(name)));
        return shot;
    }
};

// Gray values from 70 to 170 are neither dark nor light, so a pixel that is not light need not be
// dark.
bool IsDark(QRgb c)
{
    return qGray(c) < 70;
}
bool IsLight(QRgb c)
{
    return qGray(c) > 170;
}

} // namespace

TEST_F(CSampleWindows, PageWithEveryBasicControl)
{
    Load("");
    using namespace skinfactory;
    CPreviewWindow page(1101, 0, IDD_SETTING_PAGE);
    CSkinLabel* title = page.Keep(MakeLabel(&page, 1205, 0, 0, 2));
    ASSERT_NE(title, nullptr);
    title->SetText("Recording disks", win::TRUE);
    ASSERT_NE(page.Keep(MakeButton(&page, 1201, 0)), nullptr);
    ASSERT_NE(page.Keep(MakeButton(&page, 1202, 0)), nullptr);
    ASSERT_NE(page.Keep(MakeButton(&page, 1203, 0)), nullptr);
    CSkinButton* apply = page.Keep(MakeButton(&page, 1204, 0));
    ASSERT_NE(apply, nullptr);

    // Controls of the later pages come from their own items; here they are
    // made from the shared kinds at fixed places.
    const QImage* panelPicture = Vinchar_GetCommonBitmap(SKINKIND_PANEL);
    const QImage* push = Vinchar_GetCommonBitmap(SKINKIND_PUSH);
    const QImage* check = Vinchar_GetCommonBitmap(SKINKIND_CHECK);
    const QImage* radio = Vinchar_GetCommonBitmap(SKINKIND_RADIO);
    // Part numbers start at 1, as in the kind and part checks of the default skin.
    auto part = [](int kind, int n) { return Vinchar_GetCommonImageRect(kind, n); };
    // Coordinates are the page's own. The rectangle is taken by value so that Create can be given
    // the address of a local copy.
    auto panel = [&](win::RECT r, const char* caption) {
        auto* p = page.Keep(new CSkinPanel);
        p->Create(&r, &page, 0, WS_CHILD | WS_VISIBLE | WS_BORDER);
        p->SetBackground(panelPicture, part(SKINKIND_PANEL, 1));
        p->SetCaption(10, 10, caption);
        const win::LOGFONTA heading = gdi::MakeLogFont("Liberation Sans", 15, win::FW_BOLD);
        p->SetLogFont(&heading, win::TRUE);
        return p;
    };
    panel({20, 76, 352, 330}, "Recording");
    panel({372, 76, 704, 330}, "Disk warnings");
    panel({20, 346, 704, 600}, "Drives");

    const win::LOGFONTA body = gdi::MakeLogFont("Liberation Sans", 14);
    // Radios share group 1 so that they belong together, while check boxes pass group 0. The ids
    // from 3001 up are made up for this page and are not looked up in the skin.
    auto box = [&](win::RECT r, const char* text, int id, bool isRadio, int group) {
        auto* b = page.Keep(new CSkinButton);
        if (isRadio)
            b->CreateRadio(text, r, &page, static_cast<win::UINT>(id), group);
        else
            b->CreateCheckBox(text, r, &page, static_cast<win::UINT>(id), group);
        const int kind = isRadio ? SKINKIND_RADIO : SKINKIND_CHECK;
        // Radio and check box use the same five part numbers, each from its own picture, so the
        // kind and the picture must be switched together. Part 1 is the checked face, which the
        // pixel test at the end relies on.
        b->SetCheckBitmaps(isRadio ? radio : check, part(kind, 1), part(kind, 2), part(kind, 3), part(kind, 4),
                           part(kind, 5), 11, nullptr);
        b->SetLogFont(&body, win::TRUE);
        return b;
    };
    auto* always = box({36, 116, 336, 140}, "Record all the time", 3001, true, 1);
    box({36, 146, 336, 170}, "Record on motion only", 3002, true, 1);
    auto* scheduled = box({36, 176, 336, 200}, "Record by schedule", 3003, true, 1);
    scheduled->setEnabled(false);
    auto* overwrite = box({36, 216, 336, 240}, "Overwrite the oldest recordings", 3004, false, 0);
    box({36, 246, 336, 270}, "Keep a mirror copy", 3005, false, 0);
    auto* audio = box({36, 276, 336, 300}, "Record audio (not on this board)", 3006, false, 0);
    // One radio of the group is checked and the disabled audio box is checked too, so the
    // screenshot shows both an enabled and a disabled checked face.
    always->SetCheck(BST_CHECKED);
    overwrite->SetCheck(BST_CHECKED);
    audio->SetCheck(BST_CHECKED);
    audio->setEnabled(false);

    auto label = [&](win::RECT r, const char* text, short align) {
        auto* l = page.Keep(new CSkinLabel);
        l->Create(text, &r, &page, 0, win::FALSE, 1, align);
        l->SetTextColor(win::RGB(0x1B, 0x24, 0x30), win::FALSE);
        l->SetLogFont(&body, win::TRUE);
        return l;
    };
    label({388, 116, 560, 144}, "Warn below (GB)", 1);
    label({388, 156, 560, 184}, "Mail to", 1);
    label({388, 196, 560, 224}, "Password", 1);
    auto edit = [&](win::RECT r, win::DWORD style, const char* text) {
        auto* e = page.Keep(new CSkinEdit);
        e->Create(style, &r, &page, 0);
        e->SetLogFont(&body, win::TRUE);
        e->SetWindowText(text);
        return e;
    };
    edit({560, 116, 688, 144}, ES_NUMBER | ES_RIGHT, "20");
    edit({560, 156, 688, 184}, ES_AUTOHSCROLL, "ops@example.org");
    edit({560, 196, 688, 224}, ES_PASSWORD, "secret");
    edit({560, 236, 688, 264}, ES_AUTOHSCROLL, "disabled")->setEnabled(false);

    // Gives the button the four push parts in order, from one shared picture.
    auto button = [&](win::RECT r, const char* text, bool enabled) {
        auto* b = page.Keep(new CSkinButton);
        b->Create(text, r, &page, 0);
        b->SetBitmaps(push, part(SKINKIND_PUSH, 1), part(SKINKIND_PUSH, 2), part(SKINKIND_PUSH, 3),
                      part(SKINKIND_PUSH, 4), nullptr, nullptr, 1);
        const win::LOGFONTA bold = gdi::MakeLogFont("Liberation Sans", 14, win::FW_BOLD);
        b->SetLogFont(&bold, win::TRUE);
        b->setEnabled(enabled);
        return b;
    };
    button({36, 540, 156, 572}, "Scan drives", true);
    auto* pressed = button({168, 540, 288, 572}, "Format", true);
    // Holds the button down without a mouse, so that its pressed face appears in the still
    // picture.
    pressed->SetState(win::TRUE);
    button({300, 540, 420, 572}, "Eject", false);
    label({36, 386, 688, 414}, "D:\\  recording disk     465 GB free of 931 GB", 1);
    label({36, 418, 688, 446}, "E:\\  recording disk     12 GB free of 931 GB", 1);
    label({36, 450, 688, 478}, "F:\\  backup disk        not connected", 1);

    const QImage shot = Shoot(page, QStringLiteral("sample-page.png"));
    // Both points avoid the panels: y 20 is above their top at 76, and (12, 340) is left of their
    // edge at x 20 and in the gap between 330 and 346.
    EXPECT_TRUE(IsDark(shot.pixel(360, 20)));   // title bar
    EXPECT_TRUE(IsLight(shot.pixel(12, 340)));  // work surface
    // The checked radio shows the checked picture, the disabled check box the
    // checked-disabled one.
    const QImage& kinds = *radio;
    const win::RECT* checkedDot = part(SKINKIND_RADIO, 1);
    // The first radio starts at (36, 116), and its picture is expected 4 pixels below that, so
    // point (44, 128) of the screenshot must equal point (8, 8) of the checked part. Moving the
    // radio means changing these numbers.
    EXPECT_EQ(shot.pixel(36 + 8, 116 + 4 + 8) & 0xFFFFFF,
              kinds.pixel(checkedDot->left + 8, checkedDot->top + 8) & 0xFFFFFF);
    // The same spot on the third radio, which starts at y 176 and is unchecked and disabled, must
    // look different.
    EXPECT_NE(shot.pixel(36 + 8, 176 + 4 + 8) & 0xFFFFFF,
              kinds.pixel(checkedDot->left + 8, checkedDot->top + 8) & 0xFFFFFF);
}

TEST_F(CSampleWindows, StandardMainWindowAndStatus)
{
    Load("");
    using namespace skinfactory;
    CPreviewWindow main(1101, 1, IDD_MAIN_MENU);
    for (int id : {2002, 2003, 2004, 2005, 2006, 2007, 2011, 2019, 2010, 2008, 2009, 2020})
        ASSERT_NE(main.Keep(MakeButton(&main, id, 1)), nullptr) << id;
    auto* wall = main.Keep(new CSkinPanel);
    win::RECT r{};
    Vinchar_GetItemRect(2018, &r, 1);
    wall->Create(&r, &main, 2018, WS_CHILD | WS_VISIBLE);
    // The panel's face is cut from the main window's own picture, not from the shared panel kind
    // used on the sample page.
    wall->SetBackground(Vinchar_GetBitmap(1), Vinchar_GetItemImageRect(2018, 1, 1));
    // Pairs item 2011 with text 1 and so on up to item 2017 with text 7. The list must be filled
    // before the shot, because paintEvent reads it.
    for (int i = 0; i < 7; ++i)
        main.captions.push_back({2011 + i, 1 + i});  // the captions of 2002's group
    const QImage shot = Shoot(main, QStringLiteral("main-standard.png"));
    EXPECT_TRUE(IsDark(shot.pixel(600, 300)) || !IsLight(shot.pixel(600, 300)));

    CPreviewWindow status(1102, 1, IDD_SKIN_DIALOG);
    Shoot(status, QStringLiteral("status.png"));
    CPreviewWindow login(1302, 0, IDD_SKIN_DIALOG);
    for (int id : {1305, 1306, 1307})
        login.Keep(MakeButton(&login, id, 0));
    login.Keep(MakeEdit(&login, 1303, 0))->SetWindowText("admin");
    login.Keep(MakeEdit(&login, 1304, 0, ES_PASSWORD))->SetWindowText("password");
    Shoot(login, QStringLiteral("login.png"));
}

TEST_F(CSampleWindows, FramedMainWindow)
{
    Load("framed");
    using namespace skinfactory;
    CPreviewWindow frame(1101, 1, IDD_MAIN_FRAME);
    frame.Keep(MakeButton(&frame, 2010, 1));
    // Filled in the order of the ids, so tabs[0] is 2002 and tabs[1] is 2003; the checks after the
    // click depend on that.
    std::vector<CSkinButton*> tabs;
    for (int id : {2002, 2003, 2004, 2005, 2006, 2007, 2011})
        tabs.push_back(frame.Keep(MakeItemRadio(&frame, id, 1, 1)));
    CSkinLabel* title = frame.Keep(MakeLabel(&frame, 1503, 1, 0, 1));
    ASSERT_NE(title, nullptr);
    // Checked beforehand so that the click has a selection to take away; otherwise the test could
    // not show that the group clears the old tab.
    tabs[0]->SetCheck(BST_CHECKED);
    ShowAndWait(frame);
    // A fixed point that must fall on 2003's face in the framed skin. If that skin moves its tabs,
    // this point has to follow.
    Click(frame, QPoint(480, 40));  // the General tab
    QApplication::processEvents();
    EXPECT_EQ(tabs[0]->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(tabs[1]->GetCheck(), BST_CHECKED);
    // Taken after the click, so the saved picture shows the second tab selected.
    Shoot(frame, QStringLiteral("main-framed.png"));
}
