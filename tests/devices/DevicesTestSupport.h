#pragma once

// What the device popups' tests share: a fresh application with the built
// skin, a settings file in the Windows folder, modal runs driven from inside
// their loop, and clicks on controls by id.

#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinCombo.h"
#include "SkinDefs.h"
#include "SkinWindow.h"
#include "TempRoot.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

namespace devicestest {

// A program folder holding builds of the board library under their names.
class CBoardFolder {
public:
    explicit CBoardFolder(const std::vector<std::pair<std::string, std::string>>& libraries)
    {
        const std::string bin = testsupport::Root() + "/bin";
        std::filesystem::create_directories(bin);
        for (const auto& [from, name] : libraries)
            std::filesystem::copy_file(from, bin + "/" + name, std::filesystem::copy_options::overwrite_existing);
        SetModulePathForTesting((bin + "/harnix").c_str());
    }
    ~CBoardFolder() { SetModulePathForTesting(nullptr); }
};


class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        theApp.m_nChannelCount = 16;
        theApp.m_nRelayCount = 4;
    }
    void TearDown() override { harnixtest::ResetApp(); }

    // The settings file the popups' stores read ("cressikcam.dat").
    static void WriteSettings(const std::string& text)
    {
        testsupport::WriteFile("drives/c/windows/CressikCam.dat", text);
    }
    static std::string ReadSettings() { return testsupport::ReadFile("drives/c/windows/CressikCam.dat"); }

    // Runs the window modally; `step` runs once it is open. Message boxes
    // are recorded and answered; popups the step opens are driven with
    // m_driver.Then.
    template <class TWindow>
    int Run(TWindow& window, std::function<void(TWindow&)> step)
    {
        QTimer::singleShot(30000, &window, [&window] {
            if (window.isVisible())
                window.EndDialog(-1);
        });
        // The step runs from the window's own loop (not from the driver's
        // timer), so the driver answers message boxes the step raises.
        QTimer::singleShot(0, &window, [&window, step] {
            (void)QTest::qWaitForWindowExposed(&window);
            step(window);
        });
        return window.DoModal();
    }
    std::vector<std::string> Messages() const { return m_driver.MessageTexts(); }

    harnixtest::CModalDriver m_driver;
};

// A left click in the middle of a control, then the events it queued (a
// radio group unchecks its other buttons through queued calls).
inline void Click(QWidget* window, int id)
{
    QWidget* control = GetDlgItem(window, id);
    ASSERT_NE(control, nullptr) << "control " << id;
    ASSERT_TRUE(control->isVisible()) << "control " << id << " is not shown";
    harnixtest::ClickAndSettle(control);
}

// A user's choice in a list: the selection, then its notification.
template <class TWindow>
void Pick(TWindow& window, int id, int index)
{
    auto* combo = dynamic_cast<CSkinCombo*>(GetDlgItem(&window, id));
    ASSERT_NE(combo, nullptr) << "list " << id;
    combo->SetCurSel(index);
    window.OnCommand(id, CBN_SELCHANGE);
}

inline bool Enabled(QWidget* window, int id)
{
    QWidget* control = GetDlgItem(window, id);
    return control && control->isEnabled();
}

} // namespace devicestest
