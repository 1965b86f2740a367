// The creation recipes of the later controls, against a small skin that
// borrows the default skin's control-kind pictures and defines page items.

#include "ControlFactory.h"
#include "ControlTestSupport.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

using namespace skinfactory;

namespace {

// Writes a skin below the test's root whose [Common] section is the default
// skin's, with the items the recipes read; returns its path.
std::string WriteSkin(bool withKinds)
{
    const QString bin = QStringLiteral(OSTREL_BIN_DIR "/skin/");
    const QString root = QString::fromStdString(testsupport::Root()) + QStringLiteral("/skin/");
    QDir().mkpath(root);
    // QFile::copy does not overwrite, so the skin folder must not hold these pictures yet. The ini
    // names them without a folder, which is why they are copied beside it.
    for (const char* name : {"Harnix0.png", "Harnix1.png", "HarnixCommon.png"})
        EXPECT_TRUE(QFile::copy(bin + QLatin1String(name), root + QLatin1String(name)));
    QFile source(bin + QStringLiteral("Harnix.ini"));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    QStringList common;
    // Takes the lines whose key begins with Kind and goes on after it, from whatever section they
    // stand in. The default skin has CR LF line ends; splitting at LF alone would leave a CR at
    // the end of each value.
    for (const QString& line : QString::fromUtf8(source.readAll()).split(QStringLiteral("\r\n")))
        if (line.startsWith(QStringLiteral("Kind")) && line.contains(u'=') && !line.startsWith(QStringLiteral("Kind=")))
            common << line;
    QString ini = QStringLiteral("[Skin]\nFormat=1\nLayout=1\nFramed=0\nPicture0=Harnix0.png\nPicture1=Harnix1.png\n\n");
    if (withKinds)
        ini += QStringLiteral("[Common]\n") + common.join(u'\n') + QStringLiteral("\n\n");
    // A section name gives the set and the item's number, and Rect holds left, top, right and
    // bottom, so 10,170,84,195 is 74 wide.
    ini += QStringLiteral(
        "[Text]\n487=0|1|2|3\n488=Mon|Tue\n\n"
        "[S0.3101]\nRect=10,10,170,130\nFont=Liberation Sans,-13,400\n\n"
        "[S0.3010]\nRect=10,140,210,165\n\n"
        "[S0.3011]\nRect=10,170,84,195\n\n"
        "[S0.3201]\nRect=220,10,520,160\n\n"
        "[S0.5079]\nRect=220,170,520,260\nValues=40,24\n\n"
        "[S0.5080]\nRect=220,270,520,360\n\n"
        "[S0.3008]\nRect=10,200,110,224\n\n"
        "[S0.3027]\nRect=10,230,210,250\nValues=#D3DAE1,#1F84A8,#E0464B\n\n"
        "[S0.3028]\nRect=10,260,210,280\nValues=1,2\n\n"
        "[S0.3007]\nRect=10,290,110,390\nValues=#2A7F99,#E08A2C,#FFFFFF\n\n"
        "[S1.9217]\nRect=120,290,210,314\n");
    const std::string path = testsupport::Root() + "/skin/Test.ini";
    QFile out(QString::fromStdString(path));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // The file is closed when out goes out of scope on return, so the caller loads a complete
    // skin.
    out.write(ini.toUtf8());
    return path;
}

struct CFactoryTest : ::testing::Test {
    CControlWindow window;
    // Each test calls this first, as the recipes read the loaded skin. A failed ASSERT leaves only
    // Load, and the test itself goes on.
    void Load(bool withKinds)
    {
        const std::string path = WriteSkin(withKinds);
        ASSERT_EQ(Vinchar_LoadSkin(path.c_str(), nullptr, 1), 1);
        ASSERT_EQ(Vinchar_InitSkin(nullptr, 1), 1);
        window.resize(540, 400);
    }
    void TearDown() override { Vinchar_UnloadSkin(); }
};

} // namespace

TEST_F(CFactoryTest, EachRecipeMakesItsControlFromTheItem)
{
    Load(true);
    // The control is a child of the window but is owned by the unique_ptr. It is destroyed first,
    // at the end of the test body, and so leaves its parent before the window goes.
    std::unique_ptr<CSkinCombo> combo(MakeCombo(&window, 3101, 0));
    ASSERT_TRUE(combo);
    // The width comes from the item, 170 - 10 = 160; the closed combo is 24 high, not the 120 of
    // the item's rectangle.
    EXPECT_EQ(combo->geometry(), QRect(10, 10, 160, 24));
    EXPECT_EQ(combo->GetFaceMode(), 2);
    EXPECT_EQ(combo->font().pixelSize(), 13);

    std::unique_ptr<CSkinSlider> slider(MakeSlider(&window, 3010, 0, 255, 128));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->GetSpan(), 255);
    EXPECT_EQ(slider->GetPos(), 128);
    EXPECT_EQ(MakeSlider(&window, 3011, 0, 100, 0), nullptr);  // 74 wide

    std::unique_ptr<CSkinListCtrl> list(MakeList(&window, 3201, 0));
    ASSERT_TRUE(list);
    // The item is 300 by 150. The list leaves 15 at the right and at the bottom: 221 + 284 = 505
    // and 10 + 135 = 145, against edges at 520 and 160. QRect's bottomRight is inclusive, hence
    // 519 and 159 for the corner.
    EXPECT_EQ(list->geometry(), QRect(221, 10, 284, 135));
    ASSERT_NE(list->GetVerticalBar(), nullptr);
    EXPECT_EQ(list->GetCorner()->geometry().bottomRight(), QPoint(519, 159));

    // Text 487 supplies the four column titles and 488 the two row titles, which are counted from
    // 1. The header sizes come from Values; item 5080 has none and gets a width of 30.
    std::unique_ptr<CTimeTableCtrl> week(MakeTimeTable(&window, 5079, 0, 2, 4, win::RGB(255, 255, 255),
                                                        Vinchar_GetText(487, 1), Vinchar_GetText(488, 1)));
    ASSERT_TRUE(week);
    EXPECT_EQ(week->Model().HeaderWidth(), 40);
    EXPECT_EQ(week->Model().HeaderHeight(), 24);
    EXPECT_EQ(week->Model().RowTitle(2), "Tue");
    EXPECT_EQ(week->Model().GetPaintColor(), win::RGB(0, 255, 0));
    std::unique_ptr<CTimeTableCtrl> plain(MakeTimeTable(&window, 5080, 0, 1, 24, 0, "", "Holiday"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Model().HeaderWidth(), 30);

    std::unique_ptr<CNumSpinEdit> field(MakeNumSpinEdit(&window, 3008, 0));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetSpin()->GetLook(), CSpin::LOOK_PICTURES);
    EXPECT_EQ(field->GetEdit()->GetWindowText(), "0");

    std::unique_ptr<CGradientProgress> bar(MakeGradientProgress(&window, 3027, 0));
    ASSERT_TRUE(bar);
    // The first of the three values is the background and the other two are the bar's colours.
    EXPECT_EQ(bar->GetBackgroundColor(), win::RGB(0xD3, 0xDA, 0xE1));
    EXPECT_EQ(bar->BarColors(), (std::vector<win::COLORREF>{win::RGB(0x1F, 0x84, 0xA8), win::RGB(0xE0, 0x46, 0x4B)}));
    EXPECT_EQ(bar->GetStyle() & GPS_TEXTMASK, GPS_PERCENT);
    EXPECT_EQ(MakeGradientProgress(&window, 3028, 0), nullptr);  // two values
    EXPECT_EQ(MakeGradientProgress(&window, 3029, 0), nullptr);  // no item

    std::unique_ptr<CPieChart> pie(MakePieChart(&window, 3007, 0));
    ASSERT_TRUE(pie);
    // The last value is the colour of the rest and each one before it makes a segment, so three
    // values give two segments.
    ASSERT_EQ(pie->GetSegments().size(), 2u);
    EXPECT_EQ(pie->GetSegments()[1].crColor, win::RGB(0xE0, 0x8A, 0x2C));
    EXPECT_EQ(pie->GetRestColor(), win::RGB(0xFF, 0xFF, 0xFF));
    EXPECT_TRUE(pie->SetSegment(1, 30));

    std::unique_ptr<CMaskEdit> date(MakeMaskEdit(&window, 9217, 1, "####-##-##"));
    ASSERT_TRUE(date);
    // Each # becomes an empty place shown as an underscore, and the dashes stay.
    EXPECT_EQ(date->GetWindowText(), "____-__-__");
    EXPECT_EQ(MakeMaskEdit(&window, 9217, 0, "####"), nullptr);  // not in set 0
}

TEST_F(CFactoryTest, WithoutTheKindPicturesOnlyThePlainControlsAreMade)
{
    Load(false);
    EXPECT_EQ(MakeCombo(&window, 3101, 0), nullptr);
    EXPECT_EQ(MakeSlider(&window, 3010, 0, 100, 0), nullptr);
    EXPECT_EQ(MakeList(&window, 3201, 0), nullptr);
    EXPECT_EQ(MakeTimeTable(&window, 5079, 0, 7, 24, 0, "", ""), nullptr);
    std::unique_ptr<CNumSpinEdit> field(MakeNumSpinEdit(&window, 3008, 0));
    ASSERT_TRUE(field);
    // Without pictures the field is still made, and its spin falls back to painting itself.
    EXPECT_EQ(field->GetSpin()->GetLook(), CSpin::LOOK_PAINTED);
    std::unique_ptr<CPieChart> pie(MakePieChart(&window, 3007, 0));
    EXPECT_TRUE(pie);
}
