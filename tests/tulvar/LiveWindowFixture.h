#pragma once

// The main window on the generated skin with its questions and messages
// caught and its timers in the test's hand.

#include "window/LiveViewDlg.h"

#include "FakeWindowTimers.h"
#include "SimHarness.h"
#include "SkinMessageBox.h"
#include "TulvarTestSupport.h"
#include "Vinchar.h"
#include "profile/ProfileStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using felvorntest::Until;

class CLiveWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoadTulvarSkin());
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
        CLiveViewDlg::SetQuestionForTesting([this](const std::string& text) {
            m_questions.push_back(text);
            return m_bAnswer;
        });
    }
    void TearDown() override
    {
        m_window.reset();
        SetMessageSinkForTesting(nullptr);
        CLiveViewDlg::SetQuestionForTesting(nullptr);
        Vinchar_UnloadSkin();
    }
    // The window on a direct connection to the recorder at the port, started.
    void Open(int port, bool startHidden = false)
    {
        m_window = std::make_unique<CLiveViewDlg>();
        CProfileStore store;
        store.MakeCommandLineProfile(&m_window->Profile(), "Yard", "127.0.0.1", "admin", "s3cret", port, 3001, 8800,
                                     3003, 3007);
        m_window->Start(-1, startHidden);
        m_window->show();
        m_timers.Advance(1000); // the engine starts a second after the window
    }
    void Click(int id)
    {
        CLiveSkinButton* button = m_window->Button(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    CFakeTimerHub m_timers;
    std::unique_ptr<CLiveViewDlg> m_window;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_questions;
    bool m_bAnswer = false;
};
