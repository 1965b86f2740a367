#pragma once

// The text-capture page's tests: the built skin, a program folder of their
// own, and helpers to reach controls and save what a person sees.

#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "TextCapturePage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace textcapturetest {

inline const char* const kPembrikSim = OSTREL_PEMBRIK_SIM;

class CPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        m_pFolder = std::make_unique<harnixtest::CProgramFolder>(std::vector<std::string>{});
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        theApp.m_nChannelCount = 16;
        theApp.m_nStartMode = START_MODE_MANUAL;
        CTextCapturePage::SetPortListerForTesting([](std::vector<tagSERIALPORTINFO>&) {});
    }
    void TearDown() override
    {
        CTextCapturePage::SetPortListerForTesting({});
        CTextCapturePage::SetFontChooserForTesting({});
        m_pFolder.reset();
        harnixtest::ResetApp();
    }
    const std::string& Folder() const { return m_pFolder->Path(); }
    // Copies the capture program's stand-in into the program folder.
    void InstallPembrik() const
    {
        std::filesystem::copy_file(kPembrikSim, Folder() + "/pembrik",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    std::unique_ptr<harnixtest::CProgramFolder> m_pFolder;
};

// Opens the page as the page switcher does, without its modal loop.
inline std::unique_ptr<CTextCapturePage> OpenPage()
{
    auto page = std::make_unique<CTextCapturePage>();
    page->OnInitDialog();
    page->show();
    (void)QTest::qWaitForWindowExposed(page.get());
    return page;
}

template <class T>
T* Control(CTextCapturePage& page, int id)
{
    T* control = page.Controls().Get<T>(id);
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// A left click, then the events it queued (a radio group unchecks its other
// buttons through queued calls), so clicks in a row see the state a person
// would.
inline void Click(QWidget* widget)
{
    harnixtest::ClickAndSettle(widget);
}

// A picture of the window in build/screenshots.
inline void Screenshot(QWidget& window, const char* name)
{
    const QString folder = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(folder);
    window.grab().save(folder + QStringLiteral("/textcapture-%1.png").arg(QString::fromLatin1(name)));
}

} // namespace textcapturetest
