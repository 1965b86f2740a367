// Tulvar's sound through its own buttons, against a real recorder-sim and a
// real sound server: what the recorder sends is heard on the server's null
// sink, Speak sends the microphone, and while sound is on the panes stay as
// they are until Stop reaches the camera that was switched on.

#include "window/LiveViewDlg.h"

#include "SkinMessageBox.h"
#include "app/LiveSound.h"
#include "app/SkinText.h"

#include "LiveWindowFixture.h"
#include "PulseServer.h"
#include "SimHarness.h"
#include "TulvarTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

using felvorntest::CSimProcess;

// Goertzel power of one frequency in 8000-per-second samples, per sample.
double PowerAt(const std::vector<std::int16_t>& samples, double hz)
{
    const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / 8000.0);
    double s1 = 0, s2 = 0;
    for (std::int16_t x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(samples.size());
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (n * n);
}

double Rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (std::int16_t x : samples)
        sum += static_cast<double>(x) * x;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The recorder's tone is 440 Hz at a level of 3000 to 9000.
bool IsTheRecordersTone(const std::vector<std::int16_t>& samples)
{
    const double tone = PowerAt(samples, 440);
    return Rms(samples) > 1000 && tone > 20 * PowerAt(samples, 1000) && tone > 20 * PowerAt(samples, 250);
}

int CountLines(CSimProcess& sim, const std::string& prefix)
{
    int n = 0;
    for (const std::string& l : sim.Lines())
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

using felvorntest::SyntheticPicturesConfig;

class SoundTest : public CLiveWindowFixture {
protected:
    void SetUp() override
    {
        CLiveWindowFixture::SetUp();
        m_pulse = std::make_unique<testsupport::CPulseServer>();
        ASSERT_TRUE(m_pulse->Started()) << m_pulse->Error();
        // The program's own sound devices, as its start makes them.
        m_sound = std::make_unique<CLiveSound>();
        std::string error;
        ASSERT_TRUE(m_sim.Start(SyntheticPicturesConfig(), error)) << error;
        Open(m_sim.Port());
        Click(LIVE_ID_SPLIT_FIRST + 1); // 4
        ASSERT_TRUE(Until([&] {
            return m_window->Engine()->Pane(1)->Renderer().Face() == FACE_PICTURE &&
                   m_window->Engine()->Pane(2)->Renderer().Face() == FACE_PICTURE;
        }, &m_sim)) << "pictures first";
    }
    void TearDown() override
    {
        if (m_window)
            m_window->Engine()->Stop();
        CLiveWindowFixture::TearDown();
        m_sound.reset();
        m_sim.Stop();
    }
    void ClickPane(int pane, bool twice = false)
    {
        CVideoPane* p = m_window->Engine()->Pane(pane);
        ASSERT_TRUE(p->isVisible()) << pane;
        if (twice)
            QTest::mouseDClick(p, Qt::LeftButton);
        else
            QTest::mouseClick(p, Qt::LeftButton);
    }
    bool WaitFor(const std::string& line) { return Until([&] { return m_sim.HasLine(line); }, &m_sim); }
    // The window as a person sees it while the refusal's box is up: the real
    // box, painted over the window's middle.
    QImage WithTheBoxOf(const std::function<void()>& action)
    {
        SetMessageSinkForTesting(nullptr);
        QImage shot;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            m_messages.push_back(box->text().toStdString());
            shot = m_window->grab().toImage();
            const QImage face = box->grab().toImage();
            QPainter painter(&shot);
            painter.drawImage((shot.width() - face.width()) / 2, (shot.height() - face.height()) / 2, face);
            painter.setPen(Qt::black);
            painter.drawRect((shot.width() - face.width()) / 2, (shot.height() - face.height()) / 2, face.width() - 1,
                             face.height() - 1);
            box->accept();
        });
        poll.start();
        action();
        poll.stop();
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
        return shot;
    }

    std::unique_ptr<testsupport::CPulseServer> m_pulse;
    std::unique_ptr<CLiveSound> m_sound;
    CSimProcess m_sim;
};

} // namespace

TEST_F(SoundTest, ListenPlaysTheRecordersToneAndHoldsThePanesUntilStop)
{
    CLiveEngine* engine = m_window->Engine();
    ClickPane(1);
    ASSERT_EQ(engine->GetSelected(), 1);
    Click(LIVE_ID_LISTEN);
    ASSERT_TRUE(WaitFor("SOUND 1 1")) << "the selected camera is switched on";
    EXPECT_EQ(m_window->AudioMode(), 2) << "boxes: " << ::testing::PrintToString(m_messages);
    EXPECT_TRUE(m_window->Button(LIVE_ID_LISTEN)->IsPressed());
    EXPECT_EQ(engine->GetAudioPane(), 1) << "the sound is held by the pane it was opened on";

    std::string error;
    Until([] { return false; }, &m_sim, 500); // the first blocks reach the server
    const std::vector<std::int16_t> heard = m_pulse->RecordSink(1500, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_TRUE(IsTheRecordersTone(heard)) << "level " << Rms(heard) << ", 440 Hz " << PowerAt(heard, 440)
                                           << ", 1000 Hz " << PowerAt(heard, 1000) << "; " << m_pulse->Log();
    SaveScreenshot(m_window.get(), "sound-on");

    // While the sound is on: no other split, page, single view or pane.
    m_messages.clear();
    CLiveSkinButton* four = m_window->Button(LIVE_ID_SPLIT_FIRST + 1);
    CLiveSkinButton* sixteen = m_window->Button(LIVE_ID_SPLIT_FIRST + 5);
    const QImage fourLit = four->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage refused = WithTheBoxOf([&] { Click(LIVE_ID_SPLIT_FIRST + 5); });
    SaveScreenshot(refused, "sound-refused-1345");
    EXPECT_FALSE(sixteen->IsPressed());
    // After the box the split still on screen still looks chosen.
    EXPECT_TRUE(four->IsPressed());
    const QImage shown = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveScreenshot(shown, "sound-refused-1345-after");
    EXPECT_EQ(shown.copy(four->geometry()), fourLit) << "the 4 button no longer looks pressed";
    Click(LIVE_ID_NEXT);
    ClickPane(0, true);
    ClickPane(2);
    const std::vector<std::string> refusals(4, GetSkinText(1345));
    EXPECT_EQ(m_messages, refusals);
    EXPECT_EQ(engine->GetLayout(), 4);
    EXPECT_EQ(engine->GetPage(), 0);
    EXPECT_EQ(engine->GetSelected(), 1);
    EXPECT_TRUE(engine->Pane(0)->isVisible());

    // Stop reaches the camera that was switched on, and the sink goes quiet.
    Click(LIVE_ID_AUDIO_STOP);
    ASSERT_TRUE(WaitFor("SOUND 1 0")) << "the camera that was switched on is switched off";
    EXPECT_FALSE(m_sim.HasLine("SOUND 2 0"));
    EXPECT_EQ(engine->GetAudioPane(), -1);
    EXPECT_FALSE(m_window->Button(LIVE_ID_LISTEN)->IsPressed());
    Until([] { return false; }, &m_sim, 500);  // the sink's last queued sound plays out
    const std::vector<std::int16_t> after = m_pulse->RecordSink(800, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_LT(Rms(after), 50) << "nothing plays after Stop";

    // The panes are free again.
    ClickPane(2);
    EXPECT_EQ(engine->GetSelected(), 2);
    EXPECT_EQ(m_messages.size(), 4u);
}

TEST_F(SoundTest, SpeakSendsTheMicrophoneUntilStopReachesThatCamera)
{
    CLiveEngine* engine = m_window->Engine();
    ClickPane(1);
    Click(LIVE_ID_SPEAK);
    ASSERT_TRUE(WaitFor("SOUND 1 2"));
    EXPECT_EQ(engine->GetAudioPane(), 1);
    ASSERT_TRUE(Until([&] { return CountLines(m_sim, "SPEAK 1 ") >= 2; }, &m_sim))
        << "the microphone's sound reaches the recorder; " << testing::PrintToString(m_messages) << " "
        << testing::PrintToString(m_sim.Lines());
    // A click on another pane is refused: the sound keeps its camera.
    ClickPane(2);
    EXPECT_EQ(engine->GetSelected(), 1);
    EXPECT_EQ(m_messages, std::vector<std::string>{GetSkinText(1345)});

    Click(LIVE_ID_AUDIO_STOP);
    ASSERT_TRUE(WaitFor("SOUND 1 0"));
    EXPECT_FALSE(m_sim.HasLine("SOUND 2 0"));
    // The capture has stopped: not another second of sound arrives. No event
    // marks "no more": the look spans more than one second of sound.
    Until([] { return false; }, &m_sim, 300);
    const int spoken = CountLines(m_sim, "SPEAK ");
    Until([] { return false; }, &m_sim, 2500);
    EXPECT_EQ(CountLines(m_sim, "SPEAK "), spoken) << "the microphone keeps streaming after Stop";
}

TEST_F(SoundTest, EachButtonOpensItsModeOnTheSelectedCameraAndStopReleasesAll)
{
    ClickPane(2);
    const struct {
        int button;
        int engineMode; // what the recorder is asked for
    } cases[] = {{LIVE_ID_SPEAK, 2}, {LIVE_ID_LISTEN, 1}, {LIVE_ID_DUPLEX, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        ASSERT_TRUE(WaitFor("SOUND 2 " + std::to_string(c.engineMode)));
        for (int id : {LIVE_ID_SPEAK, LIVE_ID_LISTEN, LIVE_ID_DUPLEX})
            EXPECT_EQ(m_window->Button(id)->IsPressed(), id == c.button)
                << id << "; boxes: " << testing::PrintToString(m_messages);
        EXPECT_EQ(m_window->AudioMode(), c.button - LIVE_ID_SPEAK + 1);
        EXPECT_EQ(m_window->Engine()->GetAudioPane(), 2);
        // The same button again changes nothing.
        const int asked = CountLines(m_sim, "SOUND ");
        Click(c.button);
        Until([] { return false; }, &m_sim, 300);  // a short look: nothing may be asked
        EXPECT_EQ(CountLines(m_sim, "SOUND "), asked);
        EXPECT_TRUE(m_window->Button(c.button)->IsPressed());
    }
    Click(LIVE_ID_AUDIO_STOP);
    ASSERT_TRUE(WaitFor("SOUND 2 0"));
    for (int id : {LIVE_ID_SPEAK, LIVE_ID_LISTEN, LIVE_ID_DUPLEX})
        EXPECT_FALSE(m_window->Button(id)->IsPressed()) << id;
    EXPECT_EQ(m_window->AudioMode(), 0);
    EXPECT_TRUE(m_messages.empty());
}
