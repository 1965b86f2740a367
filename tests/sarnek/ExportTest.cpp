// The clip export: the dialog on its own, then whole exports by clicks in
// Sarnek against recorder-sim, the files read back with ffprobe, ffmpeg, our
// RIFF reader, the clip reader and the player's decoder.

#include "ChildProcess.h"
#include "ClipExportDlg.h"
#include "ClipGenerator.h"
#include "FakeWaveBackend.h"
#include "FakeWindowTimers.h"
#include "RiffReader.h"
#include "ScreenStamp.h"
#include "SearchCalendar.h"
#include "SearchDlg.h"
#include "SimHarness.h"
#include "SkinComboBox.h"
#include "SkinPicture.h"
#include "StillPrint.h"
#include "TempRoot.h"
#include "ViewPicture.h"

#include "clip/ClipFileReader.h"
#include "stamp/AuthStamp.h"

#include "Paths.h"
#include "System.h"
#include "WaveBackend.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using felvorntest::BasicConfig;
using felvorntest::CSimProcess;
using felvorntest::WriteRecording;

// Integer midpoint, in the coordinates of the widget that owns the rectangle, as QTest::mouseClick
// takes them.
QPoint Centre(const win::RECT& r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Finds the item by name in the dialog's skin and clicks the middle of its rectangle. The event
// goes to the dialog widget itself, not to a push button in it, so a disabled button does not keep
// it from arriving. The event pass afterwards lets posted reactions run, so callers can check
// messages, fields and button states on the next line.
void ClickItem(CClipExportDlg* dlg, const char* item)
{
    QTest::mouseClick(dlg, Qt::LeftButton, {}, Centre(dlg->Skin().GetItemRect(item)));
    QApplication::processEvents();
}

// Leaves pictures for a person to look at. The result of save is not checked, so a shot that could
// not be written fails no test.
void SaveShot(QWidget* widget, const char* name)
{
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    fs::create_directories(folder);
    widget->grab().save(QString::fromStdString(folder + "/" + name));
}

// Binary mode and stream-buffer iterators keep each byte, white space and zeros included. A file
// that cannot be opened gives an empty string, so callers check the size or compare the content
// before they index into it.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Recordings, ranges and expected stamps all lie on the current local date, since the dialog's
// year, month and day follow the search position. Weekday and milliseconds stay 0, so compare only
// date and time fields of the result with times from elsewhere.
win::SYSTEMTIME Today(int hour, int minute, int second)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    return win::SYSTEMTIME{now.wYear, now.wMonth, 0, now.wDay, static_cast<win::WORD>(hour),
                           static_cast<win::WORD>(minute), static_cast<win::WORD>(second), 0};
}

// A tool of FFmpeg's run with an argument list; its standard output.
QByteArray RunTool(const char* program, const QStringList& args, int* exitCode = nullptr)
{
    // The arguments go to the program as a list without a shell, so the square brackets in names
    // such as Cam01[10_00_05-10_00_35].avi reach it unchanged.
    QProcess tool;
    tool.start(QString::fromLatin1(program), args);
    if (!tool.waitForStarted(5000)) {
        ADD_FAILURE() << program << " could not start: scripts/setup-deps.sh installs ffmpeg";
        return {};
    }
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        ADD_FAILURE() << program << " did not finish";
        return {};
    }
    // Set only when the tool ran to its end. After a failed start or a timeout the caller's value
    // stays, which is why callers begin with -1 and expect 0.
    if (exitCode)
        *exitCode = tool.exitCode();
    return tool.readAllStandardOutput();
}

// The compact format prints each stream on one line with its fields joined by bars, in ffprobe's
// own order rather than the order asked for. The tests therefore look for whole runs such as
// codec_name=rawvideo|width=352|height=288|pix_fmt=bgr24, which also ties the values to the same
// stream.
QString Probe(const std::string& path, int* exitCode = nullptr)
{
    return QString::fromUtf8(
        RunTool("ffprobe",
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,pix_fmt,width,height,sample_rate,channels"), QStringLiteral("-of"),
                 QStringLiteral("compact"), QString::fromStdString(path)},
                exitCode));
}

int NonEmptyVideoChunks(const testsupport::AviRead& avi)
{
    int n = 0;
    // 00db is the chunk id of uncompressed pictures in stream 0. An entry of size 0 only holds a
    // place in time, so counting by id alone would give more than the pictures written.
    for (const testsupport::AviIndexEntry& e : avi.index)
        n += e.id == "00db" && e.size > 0;
    return n;
}

// ---- The dialog on its own -------------------------------------------------------

class ExportDialogTest : public ::testing::Test {
protected:
    // Builds the dialog without a search window: m_send collects what it would tell the window,
    // and m_isRunning answers from m_bRunning, so a test can pretend that an export runs. Year,
    // start and end have to be set before FillBoxes, which puts them into the lists.
    void SetUp() override
    {
        m_picture.LoadFromFile(std::string(OSTREL_BIN_DIR) + "/skin/search.bmp");
        m_pDlg = new CClipExportDlg(nullptr);
        m_pDlg->LoadDialogSkin(OSTREL_BIN_DIR, &m_picture);
        m_pDlg->m_nSearchYear = 2024;
        m_pDlg->m_start = {2024, 5, 17, 10, 0, 5};
        m_pDlg->m_end = {2024, 5, 17, 10, 0, 35};
        m_pDlg->m_send = [this](win::UINT message, int wparam) { m_sent.emplace_back(message, wparam); };
        m_pDlg->m_isRunning = [this] { return m_bRunning; };
        m_pDlg->FillBoxes();
        m_pDlg->show();
        QApplication::processEvents();
    }
    // The guarded pointer turns null when the dialog has deleted itself, as after Close, and
    // deleting null does nothing. Otherwise the dialog goes here, before m_picture, whose address
    // it was given.
    void TearDown() override { delete m_pDlg.data(); }

    CSkinPicture m_picture;
    QPointer<CClipExportDlg> m_pDlg;
    std::vector<std::pair<win::UINT, int>> m_sent;
    bool m_bRunning = false;
};

TEST_F(ExportDialogTest, TheListsHoldTheirValuesAndGiveBackWhatIsSelected)
{
    struct {
        // Boxes 1004 to 1009 are the start from year down to second, 1010 to 1015 the end in the
        // same order, and 1016 the camera. The year lists hold just the search year. The day list
        // offers 31 days although a month may be shorter.
        int id, count;
        const char *first, *last;
    } lists[] = {{1004, 1, "2024", "2024"}, {1005, 12, "1", "12"}, {1006, 31, "1", "31"}, {1007, 24, "0", "23"},
                 {1008, 60, "0", "59"},     {1009, 60, "0", "59"}, {1010, 1, "2024", "2024"}, {1016, 32, "1", "32"}};
    for (const auto& l : lists) {
        CSkinComboBox* combo = m_pDlg->Combo(l.id);
        ASSERT_NE(combo, nullptr) << l.id;
        EXPECT_EQ(combo->count(), l.count) << l.id;
        EXPECT_EQ(combo->itemText(0).toStdString(), l.first) << l.id;
        EXPECT_EQ(combo->itemText(combo->count() - 1).toStdString(), l.last) << l.id;
    }
    int mo, d, h, mi, s;
    m_pDlg->GetStartTime(mo, d, h, mi, s);
    EXPECT_EQ((std::array<int, 5>{mo, d, h, mi, s}), (std::array<int, 5>{5, 17, 10, 0, 5}));
    m_pDlg->GetEndTime(mo, d, h, mi, s);
    EXPECT_EQ((std::array<int, 5>{mo, d, h, mi, s}), (std::array<int, 5>{5, 17, 10, 0, 35}));
    EXPECT_EQ(m_pDlg->GetCamera(), 0);
    // Selections come back as values: month and day are the index + 1.
    m_pDlg->Combo(1011)->setCurrentIndex(11);
    m_pDlg->Combo(1012)->setCurrentIndex(30);
    m_pDlg->Combo(1013)->setCurrentIndex(23);
    m_pDlg->Combo(1014)->setCurrentIndex(59);
    m_pDlg->Combo(1015)->setCurrentIndex(0);
    m_pDlg->Combo(1016)->setCurrentIndex(31);
    m_pDlg->GetEndTime(mo, d, h, mi, s);
    EXPECT_EQ((std::array<int, 5>{mo, d, h, mi, s}), (std::array<int, 5>{12, 31, 23, 59, 0}));
    // The camera comes back as the index, unlike month and day: the entry that reads 32 gives 31.
    // File names add the one again, so index 0 becomes Cam01.
    EXPECT_EQ(m_pDlg->GetCamera(), 31);
    // The combo boxes wear the skin's button faces.
    EXPECT_EQ(m_pDlg->Combo(1016)->FaceMode(), 2) << "the skin's faces are in place";
}

TEST_F(ExportDialogTest, TheChosenFolderEndsWithItsSeparator)
{
    EXPECT_EQ(m_pDlg->SaveFolder(), "c:\\");
    EXPECT_EQ(m_pDlg->Edit(1017)->text().toStdString(), "c:\\");
    const struct {
        const char *chosen, *folder;
    } cases[] = {{"D:\\Clips", "D:\\Clips\\"}, {"D:\\", "D:\\"}, {"/clips", "/clips/"}, {"/", "/"},
                 {"/srv/x/", "/srv/x/"}};
    for (const auto& c : cases) {
        // The hook stands in for the folder browser and returns the path as if it had been picked.
        // An empty string means cancelled.
        m_pDlg->m_browse = [&] { return std::string(c.chosen); };
        ClickItem(m_pDlg, "ID_AVIMAKE_SAVE_PATH_SELECT");
        // The separator added follows the style of the path: D:\Clips gets a backslash, /clips a
        // slash. A path that already ends in one, roots included, is left alone, because file
        // names are appended directly to this string.
        EXPECT_EQ(m_pDlg->SaveFolder(), c.folder) << c.chosen;
        EXPECT_EQ(m_pDlg->Edit(1017)->text().toStdString(), c.folder);
    }
    // Cancelled: nothing changes.
    m_pDlg->m_browse = [] { return std::string(); };
    ClickItem(m_pDlg, "ID_AVIMAKE_SAVE_PATH_SELECT");
    EXPECT_EQ(m_pDlg->SaveFolder(), "/srv/x/");
}

TEST_F(ExportDialogTest, TheRealFolderBrowserGivesTheDriveForm)
{
    const std::string target = win::DataPath("drives/d/Clips");
    fs::create_directories(target);
    std::string title;
    // ChooseFolder does not return until its modal dialog closes, so the answer has to be armed
    // beforehand. The zero timer fires inside the dialog's own event loop, finds it as the active
    // modal widget and accepts it. The ASSERT in here leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle().toStdString();
        dialog->setDirectory(QString::fromStdString(target));
        dialog->selectFile(QString::fromStdString(target));
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    m_pDlg->ChooseFolder();
    EXPECT_EQ(title, "Select Directory.");
    // The directory drives/d under the data path comes back as drive D, with the closing backslash
    // that a picked folder gets.
    EXPECT_EQ(m_pDlg->SaveFolder(), "D:\\Clips\\");
}

TEST_F(ExportDialogTest, TheClipOptionEmptiesTheCodecLineAndAviLeavesIt)
{
    m_pDlg->SetCodecName("Default DIB Save");
    // A known text in the codec line tells the two options apart: AVI must leave it, the clip
    // option must empty it. The item states at the end show that choosing one option releases the
    // other.
    ClickItem(m_pDlg, "ID_AVIMAKE_SAVE_OPTION1");
    EXPECT_EQ(m_pDlg->ChosenKind(), CClipExportDlg::KIND_AVI);
    EXPECT_EQ(m_pDlg->Edit(1022)->text().toStdString(), "Default DIB Save");
    ClickItem(m_pDlg, "ID_AVIMAKE_SAVE_OPTION2");
    EXPECT_EQ(m_pDlg->ChosenKind(), CClipExportDlg::KIND_CLIP);
    EXPECT_EQ(m_pDlg->Edit(1022)->text().toStdString(), "");
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_AVIMAKE_SAVE_OPTION2"), 1);
    EXPECT_EQ(m_pDlg->Skin().GetItemState("ID_AVIMAKE_SAVE_OPTION1"), 0);
    ClickItem(m_pDlg, "ID_AVIMAKE_STARTSAVE");
    EXPECT_EQ(m_pDlg->ExportKind(), 1);
}

TEST_F(ExportDialogTest, StartSendsOnceAndNotWhileAnExportRuns)
{
    SaveShot(m_pDlg, "sarnek-export-dialog-idle.png");
    ClickItem(m_pDlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0], std::make_pair(WM_EXPORT_START, 0));
    // The kind is taken with the start message: 0 is an AVI, 1 a clip. The same click has already
    // swapped the buttons, although no window behind m_send has answered yet.
    EXPECT_EQ(m_pDlg->ExportKind(), 0);
    EXPECT_FALSE(m_pDlg->Button(CClipExportDlg::IDC_START)->isEnabled());
    EXPECT_FALSE(m_pDlg->Button(CClipExportDlg::IDC_CLOSE)->isEnabled());
    EXPECT_TRUE(m_pDlg->Button(CClipExportDlg::IDC_STOP)->isEnabled());
    // From here the dialog believes that an export runs. The second click on Start still reaches
    // the dialog, so the unchanged message count shows that the dialog itself holds it back.
    m_bRunning = true;
    ClickItem(m_pDlg, "ID_AVIMAKE_STARTSAVE");
    EXPECT_EQ(m_sent.size(), 1u) << "Start while running does nothing";
    ClickItem(m_pDlg, "ID_AVIMAKE_STOP");
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_sent[1].first, WM_EXPORT_STOP);
    EXPECT_TRUE(m_pDlg->Button(CClipExportDlg::IDC_START)->isEnabled());
    EXPECT_FALSE(m_pDlg->Button(CClipExportDlg::IDC_STOP)->isEnabled());
}

TEST_F(ExportDialogTest, CloseStopsAndTheDialogGoes)
{
    ClickItem(m_pDlg, "ID_AVIMAKE_CLOSE");
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].first, WM_EXPORT_STOP);
    // Deletion does not have to happen inside the click, so the test waits on the guarded pointer.
    // qWaitFor also handles deferred deletes, which a plain processEvents may leave pending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_pDlg.isNull(); }, 5000)) << "the dialog deletes itself";
}

// ---- Whole exports against recorder-sim --------------------------------------------

class SarnekExport : public ::testing::Test {
protected:
    // The fake sound output is installed before a search window exists, so no run touches a real
    // sound device. The output folder keeps its closing slash because the tests append file names
    // to it directly.
    void SetUp() override
    {
        m_pWave = std::make_shared<win::CFakeWaveBackend>();
        win::SetWaveBackend(m_pWave);
        m_strFolder = testsupport::Root() + "/out/";
        fs::create_directories(m_strFolder);
    }

    // The window goes first, while the recorder and the sound output it uses are still there.
    // After that the simulator is stopped and the fake output taken out.
    void TearDown() override
    {
        m_pDlg.reset();
        m_sim.Stop();
        win::SetWaveBackend(nullptr);
    }

    // Writes one recording of today. The key interval equals the picture rate, so each full second
    // starts with a key frame: 70 seconds at 4 a second are 280 frames with a key frame at every
    // fourth. Cameras count from 0. The tests write their recordings before the simulator starts.
    // A failed ASSERT leaves only this function, not the test.
    static void Record(int camera, int resolution, int hour, int minute, int second, int seconds, int fps,
                       ClipAudio audio, const std::string& name)
    {
        tagCLIPPLAN plan;
        plan.nChannel = camera;
        plan.nResolution = resolution;
        plan.nFps = fps;
        plan.nFrames = seconds * fps;
        plan.nKeyInterval = fps;
        plan.audio = audio;
        plan.stStart = Today(hour, minute, second);
        std::string error;
        ASSERT_TRUE(WriteRecording(name, plan, error)) << error;
    }

    // Starts the simulator and a search window logged in to it, and returns once today is marked
    // and the position is 10:00:00. The first text adds sections to the simulator's configuration,
    // such as [Faults], the second adds keys for the recorder. On false the reason has already
    // been recorded as a failure, so callers only need to assert.
    bool Start(const std::string& extra = {}, const std::string& recorderKeys = {})
    {
        std::string error;
        if (!m_sim.Start(BasicConfig(extra, recorderKeys), error)) {
            ADD_FAILURE() << error;
            return false;
        }
        tagSEARCHCOMMANDLINE line;
        line.strAddress = "127.0.0.1";
        line.nPort = m_sim.Port();
        line.strUser = "admin";
        line.strPassword = "s3cret";
        m_pDlg = std::make_unique<CSearchDlg>(line, OSTREL_BIN_DIR);
        // Boxes are collected instead of shown, since a modal one would hold up the test until
        // somebody closed it. The thread check catches a message raised directly from a worker,
        // because widgets belong to the main thread.
        m_pDlg->Hooks().messageBox = [this](const std::string& text) {
            EXPECT_EQ(QThread::currentThread(), QApplication::instance()->thread())
                << "a box off the window thread: " << text;
            m_messages.push_back(text);
        };
        // Waits the window asks for are cut to 200 ms to keep whole exports short.
        m_pDlg->Hooks().sleep = [](int ms) { QTest::qSleep(std::min(ms, 200)); };
        m_pDlg->Hooks().login = [](tagSEARCHCOMMANDLINE&) { return false; };
        // Called for each picture the export writes. The first is copied whole, because the
        // pointer belongs to the caller, and the rest are only counted. The lock is needed because
        // the call may come from another thread than the one that checks the results. Start does
        // not reset these values, so they add up over all runs of a test.
        m_pDlg->Hooks().exportPicture = [this](int width, int height, const win::BYTE* picture, int length) {
            std::lock_guard lock(m_mutex);
            if (m_vFirst.empty()) {
                m_vFirst.assign(picture, picture + length);
                m_nFirstWidth = width;
                m_nFirstHeight = height;
            }
            ++m_nWritten;
        };
        m_pDlg->show();
        QApplication::processEvents();
        // Window timers stand still until the test moves them. This lets those set while the
        // window opened fire; the wait for the day marks that follows runs in real time, as the
        // answers come over a socket.
        m_timers.Advance(2000);
        const win::SYSTEMTIME today = Today(0, 0, 0);
        // Day marks count from 0, so the 17th is at index 16.
        if (!QTest::qWaitFor([&] { return m_pDlg->DayMark(today.wDay - 1) == 1; }, 20000)) {
            ADD_FAILURE() << "no day marks";
            return false;
        }
        m_pDlg->SetPosition(today.wYear, today.wMonth, today.wDay, 10, 0, 0);
        return true;
    }

    // The export dialog by a click on its item, set to a range of camera 1
    // at 10:mm:ss and the test's folder.
    CClipExportDlg* OpenDialog(int startMinute, int startSecond, int endMinute, int endSecond, int camera = 0)
    {
        // Gives null when the click opened no dialog, so callers assert on it. The camera is an
        // index from 0.
        const QPoint at = Centre(m_pDlg->Skin().GetItemRect("ID_AVISAVE"));
        QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        CClipExportDlg* dlg = m_pDlg->ExportDialog();
        if (!dlg)
            return nullptr;
        SetRange(dlg, startMinute, startSecond, endMinute, endSecond);
        dlg->Combo(1016)->setCurrentIndex(camera);
        // The picked folder already ends in a slash and stays as it is. Going through the click
        // also exercises the way a user sets it.
        dlg->m_browse = [this] { return m_strFolder; };
        ClickItem(dlg, "ID_AVIMAKE_SAVE_PATH_SELECT");
        return dlg;
    }

    // Sets only hour, minute and second, with the same hour at both ends. Month and day stay as
    // the dialog filled them from the search position, which Start has put on today.
    static void SetRange(CClipExportDlg* dlg, int startMinute, int startSecond, int endMinute, int endSecond,
                         int hour = 10)
    {
        dlg->Combo(1007)->setCurrentIndex(hour);
        dlg->Combo(1008)->setCurrentIndex(startMinute);
        dlg->Combo(1009)->setCurrentIndex(startSecond);
        dlg->Combo(1013)->setCurrentIndex(hour);
        dlg->Combo(1014)->setCurrentIndex(endMinute);
        dlg->Combo(1015)->setCurrentIndex(endSecond);
    }

    // Today and the hour of camera 1 by clicks on the calendar and the hour
    // row, until its first picture shows.
    void ShowHour(int hour)
    {
        // Goes the way a user does: the day, then the hour once its mark has arrived, then the
        // wait for the first picture drawn. The hour row is divided into 24 cells, so the hour is
        // also the cell's index. The ASSERTs here leave only this function; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        const win::SYSTEMTIME today = Today(0, 0, 0);
        CSearchCalendar* calendar = m_pDlg->Calendar();
        calendar->repaint();
        QTest::mouseClick(calendar, Qt::LeftButton, {}, Centre(calendar->DayRect(today.wDay - 1)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->HourRow(0)->IsMarked(hour); }, 20000)) << "no hour marks";
        CTimeTableRow* row = m_pDlg->HourRow(0);
        QTest::mouseClick(row, Qt::LeftButton, {},
                          Centre(CTimeTableRow::CellRect(row->width(), row->height(), 24, hour)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->Screen()->DrawCount(0) > 0; }, 20000)) << "no picture";
    }

    // Hour 10 shown, played until the given second and stopped.
    void PlayIntoHourTen(int second)
    {
        ASSERT_NO_FATAL_FAILURE(ShowHour(10));
        m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->Second() >= second; }, 20000));
        // The same command a second time stops the play, and mode 0 confirms it.
        m_pDlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
        ASSERT_EQ(m_pDlg->PlayMode(), 0);
    }

    std::string MessageLine() const
    {
        CClipExportDlg* dlg = m_pDlg->ExportDialog();
        return dlg ? dlg->Edit(CClipExportDlg::IDC_MESSAGE)->text().toStdString() : std::string();
    }

    // Message, busy flag and state are checked together, since one of them alone could already
    // have changed while the run is still being wound up. A line left by an earlier run with the
    // same ending satisfies this at once, so a repeated run first has to be seen busy.
    bool WaitForStop(const char* message, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return MessageLine() == message && m_pDlg->ExportBusy() == 0
                                            && m_pDlg->ExportState() == 0; },
                               ms);
    }

    // Declared first so that it is built before the window can set a timer and destroyed after it.
    CFakeTimerHub m_timers;
    std::shared_ptr<win::CFakeWaveBackend> m_pWave;
    CSimProcess m_sim;
    std::unique_ptr<CSearchDlg> m_pDlg;
    std::vector<std::string> m_messages;
    std::string m_strFolder;
    // Guards the four values below, which the picture hook writes and the checks read.
    std::mutex m_mutex;
    std::vector<win::BYTE> m_vFirst;
    int m_nFirstWidth = 0, m_nFirstHeight = 0;
    int m_nWritten = 0;
};

TEST_F(SarnekExport, AnAviExportWithSoundPlaysInFfmpegAndCarriesTheTrailer)
{
    // The recording covers 10:00:00 to 10:01:10, enough for all the ranges below, the last of
    // which ends at 10:01:08.
    Record(0, 1, 10, 0, 0, 70, 4, ClipAudio::Pcm, "cam0.mp4");
    ASSERT_TRUE(Start());
    CClipExportDlg* dlg = OpenDialog(0, 5, 0, 35);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    // Waits until pictures are flowing, so that the shot shows a run under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->FramesFed() > 4; }, 20000)) << MessageLine();
    SaveShot(dlg, "sarnek-export-dialog-running.png");
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(dlg->Edit(CClipExportDlg::IDC_CODEC)->text().toStdString(), "Default DIB Save");
    const std::string path = m_strFolder + "Cam01[10_00_05-10_00_35].avi";
    ASSERT_TRUE(fs::exists(path));
    // Back where the user was, once the pictures still on their way from
    // the run have passed.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The run moves the window through the range, and at its end the window must return to
        // 10:00:00, where Start had put it.
        return m_pDlg->Hour() == 10 && m_pDlg->Minute() == 0 && m_pDlg->Second() == 0;
    }, 10000)) << m_pDlg->Hour() << ":" << m_pDlg->Minute() << ":" << m_pDlg->Second();

    int exitCode = -1;
    const QString probe = Probe(path, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(probe.contains(QStringLiteral("codec_name=rawvideo|width=352|height=288|pix_fmt=bgr24")))
        << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("codec_name=pcm_s16le|sample_rate=8000|channels=1")))
        << probe.toStdString();
    const testsupport::AviRead avi = testsupport::ReadAvi(path);
    ASSERT_EQ(avi.error, "");
    {
        std::lock_guard lock(m_mutex);
        // Each picture the hook saw must be one chunk with data in the file; chunks that only fill
        // time are left out of the count.
        EXPECT_EQ(NonEmptyVideoChunks(avi), m_nWritten);
        EXPECT_GT(m_nWritten, 100); // 30 s at 4 a second, less the first pictures
    }

    // The first picture written, decoded by ffmpeg, is the picture Sarnek
    // got, outside the caption's band at the top.
    const QByteArray decoded =
        RunTool("ffmpeg", {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                           QString::fromStdString(path), QStringLiteral("-frames:v"), QStringLiteral("1"),
                           QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("bgr24"), QStringLiteral("-")});
    ASSERT_EQ(decoded.size(), 352 * 288 * 3);
    {
        std::lock_guard lock(m_mutex);
        ASSERT_EQ(m_nFirstWidth, 352);
        const int rows = std::abs(m_nFirstHeight);
        const std::size_t row = 352 * 3;
        int differing = 0;
        // The first 24 rows hold the caption drawn for the export, so they differ from what was
        // received and are skipped.
        for (int y = 24; y < rows; ++y) {
            // Received rows in their own order; ffmpeg gives the top row first.
            const int source = m_nFirstHeight < 0 ? y : rows - 1 - y;
            // A negative height means that the rows came top row first. Otherwise they came bottom
            // row first, and output row 24 of 288 is received row 263. The sum counts differing
            // rows, so a failure shows how much of the picture is off.
            differing += std::memcmp(decoded.constData() + row * static_cast<std::size_t>(y),
                                     m_vFirst.data() + row * static_cast<std::size_t>(source), row) != 0;
        }
        EXPECT_EQ(differing, 0);
    }

    // A range that ends in minute 0 carries no trailer: only an end whose
    // day, hour, minute and second are all set gets one.
    EXPECT_EQ(fs::file_size(path), avi.riffSize + 8u);

    // The same range again with the dialog open: a numbered name.
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    // The line may still read AVI Stop from the run before, with the export idle. Seeing it busy
    // first keeps the next wait from accepting that old ending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->ExportBusy() == 1; }, 5000));
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    EXPECT_TRUE(fs::exists(m_strFolder + "Cam01[10_00_05-10_00_35]2.avi"));

    // An end second of 00: no trailer.
    SetRange(dlg, 0, 50, 1, 0);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->ExportBusy() == 1; }, 5000));
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    const std::string plain = m_strFolder + "Cam01[10_00_50-10_01_00].avi";
    const testsupport::AviRead last = testsupport::ReadAvi(plain);
    ASSERT_EQ(last.error, "");
    // The size in a RIFF header leaves out the eight bytes of the header itself. A file of exactly
    // that size plus 8 therefore has nothing after the RIFF data, so no trailer.
    EXPECT_EQ(fs::file_size(plain), last.riffSize + 8u);

    // An end with every field set: the trailer holds camera 1 and the end.
    SetRange(dlg, 1, 2, 1, 8);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->ExportBusy() == 1; }, 5000));
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    const std::string stamped = m_strFolder + "Cam01[10_01_02-10_01_08].avi";
    const testsupport::AviRead read = testsupport::ReadAvi(stamped);
    ASSERT_EQ(read.error, "");
    const std::string bytes = ReadAll(stamped);
    // The trailer lies behind the RIFF data and is not counted in its size, so players that go by
    // the header pass over it.
    ASSERT_EQ(bytes.size(), read.riffSize + 8 + AUTH_TRAILER_SIZE);
    const std::size_t at = bytes.size() - AUTH_TRAILER_SIZE;
    // Six fixed bytes come first and the stamp follows them, hence the offset of 6 below. The
    // length is given to the string because the zeros would otherwise end it after the two
    // letters.
    EXPECT_EQ(bytes.substr(at, 6), std::string("XX\0\0\0\0", 6));
    const tagAUTH_STAMP stamp =
        authstamp::Unmask(authstamp::Parse(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at + 6));
    const win::SYSTEMTIME today = Today(0, 0, 0);
    // The stamp counts cameras from 1, like the file name, while the list index was 0. The content
    // time is the end of the range, 10:01:08, not its start.
    EXPECT_EQ(stamp.camera, 1);
    EXPECT_EQ(stamp.contentYear, today.wYear);
    EXPECT_EQ(stamp.contentMonth, today.wMonth);
    EXPECT_EQ(stamp.contentDay, today.wDay);
    EXPECT_EQ(stamp.contentHour, 10);
    EXPECT_EQ(stamp.contentMinute, 1);
    EXPECT_EQ(stamp.contentSecond, 8);
    // Four runs, four names, the numbered one included: the list belongs to the window and
    // outlives the single run.
    EXPECT_EQ(m_pDlg->ExportNames().size(), 4u);
}

// The pictures arrive 704 wide and 240 high and must be stored 480 high. The test checks this in
// three places: the stream header, the size of each chunk, and the rows of the first picture
// compared with what the hook saw.
TEST_F(SarnekExport, FieldPicturesAreWrittenAtFrameHeight)
{
    Record(2, 16, 11, 0, 0, 12, 2, ClipAudio::Pcm, "field.mp4");
    ASSERT_TRUE(Start({}, "BoardType=0\n"));
    CClipExportDlg* dlg = OpenDialog(0, 2, 0, 9, 2);
    ASSERT_NE(dlg, nullptr);
    // OpenDialog sets hour 10 at both ends, but this recording lies at 11, so both hour boxes are
    // changed afterwards.
    dlg->Combo(1007)->setCurrentIndex(11);
    dlg->Combo(1013)->setCurrentIndex(11);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    const testsupport::AviRead avi = testsupport::ReadAvi(m_strFolder + "Cam03[11_00_02-11_00_09].avi");
    ASSERT_EQ(avi.error, "");
    ASSERT_EQ(avi.streams.size(), 2u);
    const std::vector<std::uint8_t>& bih = avi.streams[0].strf;
    ASSERT_GE(bih.size(), 12u);
    // The stream format is a bitmap header with its width at byte 4 and its height at byte 8, low
    // byte first. Two bytes are enough here: 192 + 2 * 256 is 704, and 224 + 256 is 480. The size
    // check above covers the bytes read.
    EXPECT_EQ(bih[4] | bih[5] << 8, 704);
    EXPECT_EQ(bih[8] | bih[9] << 8, 480);
    for (const testsupport::AviIndexEntry& e : avi.index) {
        if (e.id == "00db" && e.size > 0) {
            EXPECT_EQ(e.size, 704u * 480u * 3u);
        }
    }
    EXPECT_GT(NonEmptyVideoChunks(avi), 5);
    // The first picture written holds each received row twice, bottom row
    // first, outside the caption's band at the top.
    {
        std::lock_guard lock(m_mutex);
        ASSERT_EQ(m_nFirstWidth, 704);
        const int rows = std::abs(m_nFirstHeight);
        ASSERT_EQ(rows, 240);
        const std::size_t row = 704 * 3;
        // The first entry with data is the picture the hook kept; empty chunks ahead of it only
        // hold time.
        const auto first = std::find_if(avi.index.begin(), avi.index.end(),
                                        [](const testsupport::AviIndexEntry& e) { return e.id == "00db" && e.size > 0; });
        ASSERT_NE(first, avi.index.end());
        // Index offsets count from the movi word, and the eight bytes added step over the chunk's
        // id and length to its pixels. The check that follows keeps the comparison inside the
        // bytes read.
        const std::size_t at = avi.moviWord + first->offset + 8;
        ASSERT_LE(at + first->size, avi.bytes.size());
        int differing = 0;
        // The file stores the bottom row first, so the caption's 24 rows are the last ones, and
        // comparing stops at 456 of 480.
        for (int i = 0; i < rows * 2 - 24; ++i) {
            // Halving pairs the rows: file rows 0 and 1 both come from the lowest received row, 2
            // and 3 from the one above it.
            const int bottomUp = i / 2;
            // Here the count runs upward from the bottom, so the mapping is the reverse of the one
            // used on ffmpeg's output: rows received top first are turned round, 0 becoming 239,
            // and rows received bottom first are taken as they are.
            const int source = m_nFirstHeight < 0 ? rows - 1 - bottomUp : bottomUp;
            differing += std::memcmp(avi.bytes.data() + at + row * static_cast<std::size_t>(i),
                                     m_vFirst.data() + row * static_cast<std::size_t>(source), row) != 0;
        }
        EXPECT_EQ(differing, 0);
    }

    // A save folder longer than the name's room refuses the start.
    dlg->SetSaveFolder(m_strFolder + std::string(260, 'x') + "/");
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    EXPECT_EQ(m_pDlg->ExportBusy(), 0);
    // A refused start shows one box, repeats the text in the dialog's message line and leaves
    // Start usable, so another folder can be tried without reopening the dialog.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("too long"), std::string::npos) << m_messages[0];
    EXPECT_EQ(MessageLine(), m_messages[0]);
    EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_START)->isEnabled());
}

TEST_F(SarnekExport, ASoundGapSplitsTheRunIntoTwoPlayableFiles)
{
    // Sound and pictures from 10:00:00 to 10:00:10 and again from 10:00:15 to 10:00:25. The range
    // from second 2 to 22 spans the five empty seconds between them.
    Record(0, 1, 10, 0, 0, 10, 4, ClipAudio::Pcm, "before.mp4");
    Record(0, 1, 10, 0, 15, 10, 4, ClipAudio::Pcm, "after.mp4");
    ASSERT_TRUE(Start());
    CClipExportDlg* dlg = OpenDialog(0, 2, 0, 22);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    const std::string first = m_strFolder + "Cam01[10_00_02-10_00_22].avi";
    // Idle with the first file in place is the state between the two files: the run has closed one
    // and not begun the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(first) && m_pDlg->ExportBusy() == 0; }, 60000))
        << MessageLine();
    // The continuation waits for its timer, then starts from the second
    // after the sound that came after the gap.
    m_timers.Advance(2001);
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    // Recording resumes at 10:00:15, so the second file begins one second later, at 16. The end of
    // the name is still 22, since only the start of the range moves.
    const std::string second = m_strFolder + "Cam01[10_00_16-10_00_22].avi";
    ASSERT_TRUE(fs::exists(second)) << "files: " << [&] {
        std::string names;
        for (const auto& e : fs::directory_iterator(m_strFolder))
            names += e.path().filename().string() + " ";
        return names;
    }();
    for (const std::string& path : {first, second}) {
        int exitCode = -1;
        const QString probe = Probe(path, &exitCode);
        EXPECT_EQ(exitCode, 0) << path;
        EXPECT_TRUE(probe.contains(QStringLiteral("pcm_s16le"))) << probe.toStdString();
        const testsupport::AviRead avi = testsupport::ReadAvi(path);
        // Both files have to be complete by themselves, with sound, pictures and an index that
        // reads without an error.
        EXPECT_EQ(avi.error, "") << path;
        EXPECT_GT(NonEmptyVideoChunks(avi), 3) << path;
    }
}

TEST_F(SarnekExport, AStalledRecorderEndsTheRunAfterFiveSeconds)
{
    Record(0, 1, 10, 0, 0, 60, 4, ClipAudio::Pcm, "cam0.mp4");
    // The simulator goes quiet after 40 frames while the connection stays open, so only the lack
    // of pictures can end the run.
    ASSERT_TRUE(Start("[Faults]\nStallAfterFrames=40\n"));
    CClipExportDlg* dlg = OpenDialog(0, 5, 0, 50);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->FramesFed() > 4; }, 20000)) << MessageLine();
    // Looks at the count every 300 ms until two looks agree; -1 cannot equal the first. The five
    // seconds are moved on only once nothing more arrives.
    int last = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int now = m_pDlg->FramesFed();
        const bool still = now == last;
        last = now;
        QTest::qWait(300);
        return still;
    }, 20000));
    EXPECT_EQ(m_pDlg->ExportBusy(), 1);
    m_timers.Advance(5000);
    // This ending has two exclamation marks and a trailing space, unlike the AVI Stop of a run
    // that reached its end. Comparing the exact text keeps the two endings apart.
    EXPECT_EQ(MessageLine(), "AVI Stop!! ");
    EXPECT_EQ(m_pDlg->ExportBusy(), 0);
    EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_START)->isEnabled());
    const std::string path = m_strFolder + "Cam01[10_00_05-10_00_50].avi";
    int exitCode = -1;
    const QString probe = Probe(path, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(probe.contains(QStringLiteral("rawvideo"))) << probe.toStdString();
    // The file of an aborted run must still be closed properly, so its index and sizes are read
    // back as well.
    EXPECT_EQ(testsupport::ReadAvi(path).error, "");
}

TEST_F(SarnekExport, ClosingTheDialogStopsTheRunAndKeepsTheFile)
{
    Record(0, 1, 10, 0, 0, 60, 4, ClipAudio::Pcm, "cam0.mp4");
    ASSERT_TRUE(Start("[Faults]\nStallAfterFrames=40\n"));
    // A guarded pointer, because the dialog is expected to delete itself while the test still
    // holds it.
    QPointer<CClipExportDlg> dlg = OpenDialog(0, 5, 0, 50);
    ASSERT_FALSE(dlg.isNull());
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->FramesFed() > 4; }, 20000)) << MessageLine();
    EXPECT_EQ(m_pDlg->ExportBusy(), 1);
    ClickItem(dlg, "ID_AVIMAKE_CLOSE");
    // Checked straight after the click without waiting: the run has to be stopped by the time the
    // click has been handled, before the dialog goes.
    EXPECT_EQ(m_pDlg->ExportBusy(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 5000)) << "the dialog is gone";
    const std::string path = m_strFolder + "Cam01[10_00_05-10_00_50].avi";
    const testsupport::AviRead avi = testsupport::ReadAvi(path);
    EXPECT_EQ(avi.error, "");
    EXPECT_GT(NonEmptyVideoChunks(avi), 0);
    // A new dialog opens again.
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(m_pDlg->Skin().GetItemRect("ID_AVISAVE")));
    EXPECT_NE(m_pDlg->ExportDialog(), nullptr);
}

TEST_F(SarnekExport, AClipExportKeepsTheRecordersFramesAndShowsEveryKeyFrame)
{
    // Camera 2 is recorded over the same time so that frames of a wrong channel could turn up.
    // Each record read back must have channel 0.
    Record(0, 1, 10, 0, 0, 40, 4, ClipAudio::G721, "cam0.mp4");
    Record(1, 1, 10, 0, 0, 40, 4, ClipAudio::Pcm, "cam1.mp4");
    ASSERT_TRUE(Start());
    CClipExportDlg* dlg = OpenDialog(0, 5, 0, 25);
    ASSERT_NE(dlg, nullptr);
    // Any text will do here; choosing the clip option has to empty the line.
    dlg->SetCodecName("old");
    ClickItem(dlg, "ID_AVIMAKE_SAVE_OPTION2");
    EXPECT_EQ(dlg->Edit(CClipExportDlg::IDC_CODEC)->text().toStdString(), "");
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    // The clip is finished at the range's end.
    ASSERT_TRUE(WaitForStop("MP4 Stop")) << MessageLine();
    const std::string path = m_strFolder + "Cam01[10_00_05-10_00_25].mp4";
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();

    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    // One header and one payload buffer are used again for each record, so a frame has to be
    // decoded before the next one is read. The view lives across the loop because a predicted
    // frame builds on the pictures decoded before it.
    tagSAVEPARAM h{};
    CViewPicture view;
    int records = 0, keys = 0, shownKeys = 0, predicted = 0, sounds = 0;
    // One second before the range's start is accepted, since sound or a key frame may begin
    // slightly early. The end itself is excluded.
    const win::SYSTEMTIME from = Today(10, 0, 4), to = Today(10, 0, 25);
    auto seconds = [](const win::SYSTEMTIME& t) { return (t.wHour * 60 + t.wMinute) * 60 + t.wSecond; };
    for (bool ok = reader.ReadFirst(&h, payload.data(), nullptr, nullptr); ok;
         ok = reader.ReadNext(&h, payload.data(), nullptr, nullptr), ++records) {
        EXPECT_EQ(h.byChannel, 0);
        EXPECT_GE(seconds(h.stTime), seconds(from));
        EXPECT_LT(seconds(h.stTime), seconds(to));
        if (h.byAudio) {
            ++sounds;
            EXPECT_EQ(h.byCodec, 8); // G.721
            continue;
        }
        EXPECT_EQ(h.byCodec, 5);
        if (records == 0) {
            EXPECT_EQ(h.byFrameKind, 1) << "the clip begins with a key frame, shown";
        }
        EXPECT_NE(h.byFrameKind, 2);
        const int decoded = view.DecodeFrame(h, payload.data(), nullptr, nullptr, true);
        // Each video record has to decode. That each key frame also leaves a picture in the view
        // is checked after the loop, where the two counts must agree.
        EXPECT_EQ(decoded, 1);
        if (h.byFrameKind == 1) {
            ++keys;
            shownKeys += view.IsPicturePresent() ? 1 : 0;
        } else if (h.byFrameKind == 0) {
            ++predicted;
        }
    }
    // Twenty seconds with a key frame in each give about twenty, and at four pictures a second
    // there are about three predicted ones to each. The limits sit well below that to allow for
    // the edges of the range.
    EXPECT_GT(keys, 10);
    EXPECT_EQ(shownKeys, keys);
    EXPECT_GT(predicted, keys);
    EXPECT_GT(sounds, 10);
}

// The clip's video records in file order, with their times: the frames as
// one MPEG-4 stream for ffmpeg.
struct tagCLIPVIDEO {
    // Position i in both lists belongs to the i-th frame in the stream. The later comparison of
    // decoded pictures with times rests on this.
    QByteArray stream;
    std::vector<win::SYSTEMTIME> times;
    std::vector<int> kinds;
};

// Sound records are skipped, and the bare frame bytes are joined in file order without headers
// between them. A file that cannot be opened gives empty lists, so callers assert on the number of
// times before they use the first.
tagCLIPVIDEO ReadClipVideo(const std::string& path)
{
    tagCLIPVIDEO out;
    CClipFileReader reader;
    if (!reader.Open(path))
        return out;
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    tagSAVEPARAM h{};
    for (bool ok = reader.ReadFirst(&h, payload.data(), nullptr, nullptr); ok;
         ok = reader.ReadNext(&h, payload.data(), nullptr, nullptr)) {
        if (h.byAudio)
            continue;
        out.stream.append(reinterpret_cast<const char*>(payload.data()), static_cast<int>(h.dwLength));
        out.times.push_back(h.stTime);
        out.kinds.push_back(h.byFrameKind);
    }
    return out;
}

// Every video frame of a clip, decoded by ffmpeg as one MPEG-4 stream,
// shows the time it was recorded at, and the clip begins with a key frame.
void ExpectClipFramesShowTheirTimes(const tagCLIPVIDEO& clip, int width, int height)
{
    ASSERT_FALSE(clip.times.empty());
    EXPECT_EQ(clip.kinds[0], 1) << "the clip begins with a key frame";
    const std::string raw = testsupport::Root() + "/clip.m4v";
    {
        // The inner block closes the file before ffmpeg opens it, so that buffered bytes are not
        // missing at the end.
        std::ofstream out(raw, std::ios::binary);
        out.write(clip.stream.constData(), clip.stream.size());
    }
    const QByteArray decoded =
        RunTool("ffmpeg", {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("m4v"),
                           QStringLiteral("-i"), QString::fromStdString(raw), QStringLiteral("-f"),
                           QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgr24"),
                           QStringLiteral("-")});
    const int frameBytes = width * height * 3;
    // One picture must come out for each frame that went in. If the decoder dropped one, the
    // pictures behind it would be compared with the wrong times.
    ASSERT_EQ(decoded.size(), frameBytes * static_cast<int>(clip.times.size()));
    for (std::size_t i = 0; i < clip.times.size(); ++i) {
        std::string digits;
        // The recorded pictures carry their time as nine digits: hour, minute, second and
        // milliseconds, so 10:00:12.000 reads 100012000. Comparing them shows that the record
        // header and the picture it holds belong together.
        ASSERT_TRUE(CStampFont::ReadBgr(reinterpret_cast<const win::BYTE*>(decoded.constData()) + i * frameBytes,
                                        width, height, false, digits))
            << "frame " << i << " has no readable stamp";
        EXPECT_EQ(digits, CStampFont::FormatTime(clip.times[i])) << "frame " << i;
    }
}

// Runs an AVI and a clip export from a window that already shows a picture, then checks that
// everything which goes by the shown time agrees again: the picture's own stamp, the camera's
// time, the caption, the title fields, a saved still and the start of the smart search. Last it
// reads the clip back frame by frame.
TEST_F(SarnekExport, AnMp4RunStartsAtAKeyFrameEndsByItselfAndLeavesThePictureOnScreen)
{
    // Ten pictures a second, a key frame every second.
    Record(0, 1, 10, 0, 0, 60, 10, ClipAudio::Pcm, "cam0.mp4");
    ASSERT_TRUE(Start());
    std::vector<std::string> launched;
    // Keeps only the parameters and starts no program; the time handed to the smart search is read
    // from them below.
    m_pDlg->Hooks().launch = [&](const std::string&, const std::string& parameters, const std::string&) {
        launched.push_back(parameters);
        return std::intptr_t(33);
    };
    // The day, the hour by clicks; play into the hour and stop.
    const win::SYSTEMTIME today = Today(0, 0, 0);
    ASSERT_NO_FATAL_FAILURE(PlayIntoHourTen(6));
    QTest::qWait(1000);  // the play's late pictures pass; nothing marks the last
    const std::string shown = StampInTile(m_pDlg->Screen(), 0, 352, 288);
    ASSERT_EQ(shown.size(), 9u);
    // Taken after play has stopped and its late pictures have passed, because this is the position
    // to which the window has to return after both runs.
    const int savedMinute = m_pDlg->Minute(), savedSecond = m_pDlg->Second();

    // AVI, then the clip of the same range, each to its end.
    CClipExportDlg* dlg = OpenDialog(0, 21, 0, 31);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->ExportBusy() == 1; }, 5000));
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    ClickItem(dlg, "ID_AVIMAKE_SAVE_OPTION2");
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->ExportBusy() == 1; }, 5000));
    // The run ends at the range's end by itself; the five-second timer
    // (never advanced here) is not what ends it.
    ASSERT_TRUE(WaitForStop("MP4 Stop")) << MessageLine();
    EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_START)->isEnabled());
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    ClickItem(dlg, "ID_AVIMAKE_CLOSE");

    // Back at the picture shown before, once the run's late pictures passed:
    // the caption, a still and the smart search all go by its time.
    char position[16];
    // Hour, minute and second as they stand in the stamp, for example 100007. Comparing only the
    // first six digits leaves the milliseconds out.
    std::snprintf(position, sizeof position, "10%02d%02d", savedMinute, savedSecond);
    ASSERT_TRUE(QTest::qWaitFor([&] { return StampInTile(m_pDlg->Screen(), 0, 352, 288).substr(0, 6) == position; },
                                10000))
        << StampInTile(m_pDlg->Screen(), 0, 352, 288) << " instead of " << position;
    QTest::qWait(1500);  // a look: the picture stays, nothing moves it on
    const std::string back = StampInTile(m_pDlg->Screen(), 0, 352, 288);
    ASSERT_EQ(back.substr(0, 6), position);
    // The still and the smart search go by the camera's own time, so it is checked by itself: a
    // right picture with a stale time would be saved under the wrong moment.
    const tagSEARCHFRAMETIME t = m_pDlg->FrameTime(0);
    char hms[16];
    std::snprintf(hms, sizeof hms, "%02d%02d%02d", t.nHour, t.nMinute, t.nSecond);
    EXPECT_EQ(std::string(hms), back.substr(0, 6)) << "the camera's time is not the picture's";
    char captionTime[16];
    // The space before and the colon after hold the match to a complete time inside the longer
    // caption.
    std::snprintf(captionTime, sizeof captionTime, " 10:%02d:%02d:", savedMinute, savedSecond);
    EXPECT_NE(m_pDlg->Screen()->LastCaption(0).find(captionTime), std::string::npos)
        << m_pDlg->Screen()->LastCaption(0);
    EXPECT_EQ(m_pDlg->Minute(), savedMinute);
    EXPECT_EQ(m_pDlg->Second(), savedSecond);
    SaveShot(m_pDlg.get(), "sarnek-after-mp4-export.png");

    const std::string still = testsupport::Root() + "/after.jpg";
    // The first function answers the file dialog with this path, so the click on the item runs
    // through to a written file. It holds a reference to a local string and is taken out again
    // right after the click.
    SetStillDialogsForTesting([&](QWidget*) { return still; }, {});
    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(m_pDlg->Skin().GetItemRect("ID_SAVEAS")));
    SetStillDialogsForTesting({}, {});
    const std::string jpeg = ReadAll(still);
    // The stamp sits at the very end of the JPEG, with the same six leading bytes as in an AVI.
    // Checking the size first keeps the offset below inside the buffer.
    ASSERT_GT(jpeg.size(), AUTH_TRAILER_SIZE);
    const tagAUTH_STAMP stamp = authstamp::Unmask(
        authstamp::Parse(reinterpret_cast<const std::uint8_t*>(jpeg.data()) + jpeg.size() - AUTH_TRAILER_SIZE + 6));
    EXPECT_EQ(stamp.contentHour, 10);
    EXPECT_EQ(stamp.contentMinute, savedMinute);
    EXPECT_EQ(stamp.contentSecond, savedSecond);

    QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(m_pDlg->Skin().GetItemRect("ID_SMART_SEARRCH")));
    ASSERT_EQ(launched.size(), 1u);
    char when[32];
    // The time is passed as fourteen digits after /t, date first: year, month, day, then hour,
    // minute and second.
    std::snprintf(when, sizeof when, "/t%04d%02d%02d10%02d%02d", today.wYear, today.wMonth, today.wDay, savedMinute,
                  savedSecond);
    EXPECT_NE(launched[0].find(when), std::string::npos) << launched[0];

    // Every frame of the clip, decoded by ffmpeg, shows the time it was
    // recorded at; the first is a key frame of the range.
    const tagCLIPVIDEO clip = ReadClipVideo(m_strFolder + "Cam01[10_00_21-10_00_31].mp4");
    // About a hundred frames are expected from ten seconds at ten a second; half of that already
    // rules out a clip cut short.
    ASSERT_GT(clip.times.size(), 50u);
    // With a key frame on each full second, the clip can begin exactly at 10:00:21.000, with
    // nothing before the range.
    EXPECT_EQ(clip.times[0].wSecond, 21);
    EXPECT_EQ(clip.times[0].wMilliseconds, 0);
    ExpectClipFramesShowTheirTimes(clip, 352, 288);
}

// Every picture of an AVI export, decoded by ffmpeg one by one (the empty
// chunks that keep the timing are no pictures), shows a recorded time of the
// range, in order; how many there were.
int ExpectAviFramesWithin(const std::string& path, int width, int height, const std::string& from,
                          const std::string& to)
{
    // Callers pass the range as nine-digit stamps, with the end excluded. A range that ends at
    // 10:00:15 is checked up to 100016000, so pictures within the last second still count. The
    // returned number lets the caller demand a minimum, since an empty file would pass each check
    // in the loop.
    const testsupport::AviRead avi = testsupport::ReadAvi(path);
    EXPECT_EQ(avi.error, "") << path;
    const QByteArray decoded =
        RunTool("ffmpeg", {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                           QString::fromStdString(path), QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                           QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("bgr24"), QStringLiteral("-")});
    const int frameBytes = width * height * 3;
    const int frames = decoded.size() / frameBytes;
    EXPECT_EQ(decoded.size() % frameBytes, 0) << path;
    EXPECT_EQ(frames, NonEmptyVideoChunks(avi)) << path;
    std::string last;
    for (int i = 0; i < frames; ++i) {
        std::string digits;
        if (!CStampFont::ReadBgr(reinterpret_cast<const win::BYTE*>(decoded.constData()) +
                                     static_cast<std::size_t>(i) * frameBytes,
                                 width, height, false, digits)) {
            ADD_FAILURE() << path << ": frame " << i << " has no readable stamp";
            continue;
        }
        // Stamps have a fixed width with leading zeros, so comparing them as text orders them by
        // time.
        EXPECT_GE(digits, from) << path << ": frame " << i;
        EXPECT_LT(digits, to) << path << ": frame " << i;
        // Equal stamps are allowed in a row; only a step back in time fails. The last stamp that
        // could be read is kept, so an unreadable picture does not reset the order.
        EXPECT_GE(digits, last) << path << ": frame " << i << " comes before the one ahead of it";
        last = digits;
    }
    return frames;
}

// The lines the recorder printed after the last one that starts with prefix.
std::vector<std::string> LinesAfterLast(const std::vector<std::string>& lines, const std::string& prefix)
{
    // Starts the collection anew at each match, so only what follows the last one remains: for A,
    // P, B, P, C with prefix P the result is C. Without a match all lines come back.
    std::vector<std::string> after;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0)
            after.clear();
        else
            after.push_back(line);
    }
    return after;
}

TEST_F(SarnekExport, RunsInARowEachEndByThemselvesAndLeaveTheWindowWhereItWas)
{
    // Long recordings at ten pictures a second, as the demo's: once a range
    // ends, far more pictures are still coming than the library keeps
    // waiting, and the run has to end in that stream.
    Record(0, 1, 10, 0, 0, 150, 10, ClipAudio::Pcm, "cam0.mp4");
    // Camera index 4 is Cam05 in the file names. It has no sound, so an AVI is also made from
    // pictures alone.
    Record(4, 1, 10, 3, 0, 90, 10, ClipAudio::None, "cam4.mp4");
    // Sound with a gap of a few seconds: the continuation file.
    Record(0, 1, 10, 5, 0, 10, 10, ClipAudio::Pcm, "gap-before.mp4");
    Record(0, 1, 10, 5, 15, 30, 10, ClipAudio::Pcm, "gap-after.mp4");
    ASSERT_TRUE(Start());

    // A picture on screen by clicks: the day, hour 10, a few seconds of play.
    const win::SYSTEMTIME today = Today(0, 0, 0);
    ASSERT_NO_FATAL_FAILURE(PlayIntoHourTen(3));
    std::string shown;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::string now = StampInTile(m_pDlg->Screen(), 0, 352, 288);
        // Settled means that two looks in a row give the same stamp and that the window's own time
        // agrees with it. Pictures still on their way after the stop would otherwise make the
        // saved position wrong, and each later comparison with it.
        const bool settled = !now.empty() && now == shown && now.substr(0, 6) == [&] {
            char hms[16];
            std::snprintf(hms, sizeof hms, "%02d%02d%02d", m_pDlg->Hour(), m_pDlg->Minute(), m_pDlg->Second());
            return std::string(hms);
        }();
        shown = now;
        return settled;
    }, 20000)) << "the stopped picture does not settle: " << shown;
    const int savedMinute = m_pDlg->Minute(), savedSecond = m_pDlg->Second();
    char savedTitle[16];
    std::snprintf(savedTitle, sizeof savedTitle, "10:%02d:%02d", savedMinute, savedSecond);
    ASSERT_EQ(m_pDlg->TimeTitle(), savedTitle);

    CClipExportDlg* dlg = OpenDialog(0, 10, 0, 15);
    ASSERT_NE(dlg, nullptr);
    QPushButton* start = dlg->Button(CClipExportDlg::IDC_START);
    QPushButton* stop = dlg->Button(CClipExportDlg::IDC_STOP);
    QPushButton* close = dlg->Button(CClipExportDlg::IDC_CLOSE);

    // One run by the dialog's own Start: it ends with its own message, the
    // buttons back for the next, the window back at the saved picture with
    // its time in the title and the caption.
    auto run = [&](const char* message, const std::string& label) {
        // An ASSERT in here ends only this call of the lambda, so the label on each message tells
        // which run went wrong. The message tells an AVI from a clip, and the wait for busy keeps
        // the ending of the run before from being taken for this one.
        ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
        EXPECT_FALSE(start->isEnabled()) << label;
        EXPECT_TRUE(stop->isEnabled()) << label;
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->ExportBusy() == 1; }, 5000)) << label;
        ASSERT_TRUE(WaitForStop(message)) << label << ": " << MessageLine();
        EXPECT_TRUE(start->isEnabled()) << label;
        EXPECT_TRUE(close->isEnabled()) << label;
        EXPECT_FALSE(stop->isEnabled()) << label;
        EXPECT_TRUE(m_messages.empty()) << label << ": a box said " << m_messages.front();
        char position[16];
        std::snprintf(position, sizeof position, "10%02d%02d", savedMinute, savedSecond);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // Picture, title and caption must agree in the same look. They are updated by
            // different steps, so each could match for a moment while another still shows the
            // run's time.
            return StampInTile(m_pDlg->Screen(), 0, 352, 288).substr(0, 6) == position
                && m_pDlg->TimeTitle() == savedTitle
                && m_pDlg->Screen()->LastCaption(0).find(std::string(" ") + savedTitle + ":") != std::string::npos;
        }, 20000)) << label << ": the window shows " << StampInTile(m_pDlg->Screen(), 0, 352, 288) << ", titled "
                   << m_pDlg->TimeTitle() << ", captioned " << m_pDlg->Screen()->LastCaption(0);
        EXPECT_EQ(m_pDlg->Capability(), 2) << label << ": a refusal was assumed";
    };

    run("AVI Stop", "AVI of camera 1");
    const int first = ExpectAviFramesWithin(m_strFolder + "Cam01[10_00_10-10_00_15].avi", 352, 288, "100010000",
                                            "100016000");
    EXPECT_GT(first, 30);

    ClickItem(dlg, "ID_AVIMAKE_SAVE_OPTION2");
    SetRange(dlg, 0, 12, 0, 25);
    run("MP4 Stop", "MP4 of camera 1");
    const tagCLIPVIDEO clip = ReadClipVideo(m_strFolder + "Cam01[10_00_12-10_00_25].mp4");
    // Thirteen seconds at ten pictures a second give about 130 frames.
    ASSERT_GT(clip.times.size(), 100u);
    EXPECT_EQ(CStampFont::FormatTime(clip.times.front()), "100012000");
    // The recording goes on long after 10:00:25, so a run that failed to end at its range would
    // show up here.
    EXPECT_LT(CStampFont::FormatTime(clip.times.back()), "100026000");
    ExpectClipFramesShowTheirTimes(clip, 352, 288);

    ClickItem(dlg, "ID_AVIMAKE_SAVE_OPTION1");
    SetRange(dlg, 3, 2, 3, 15);
    dlg->Combo(1016)->setCurrentIndex(4);
    run("AVI Stop", "AVI of camera 5");
    EXPECT_GT(ExpectAviFramesWithin(m_strFolder + "Cam05[10_03_02-10_03_15].avi", 352, 288, "100302000",
                                    "100316000"),
              100);

    // The gap: the first file ends at it, the continuation starts after it.
    SetRange(dlg, 5, 2, 5, 22);
    // This range is started by hand rather than through the helper, which waits for one ending.
    // Here the first file closes, the export is idle for a while, and the continuation's timer has
    // to be moved on before the final message can come.
    dlg->Combo(1016)->setCurrentIndex(0);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    const std::string before = m_strFolder + "Cam01[10_05_02-10_05_22].avi";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(before) && m_pDlg->ExportBusy() == 0; }, 60000))
        << MessageLine();
    EXPECT_TRUE(m_messages.empty()) << "a box said " << m_messages.front();
    m_timers.Advance(2001);
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(m_messages.empty()) << "a box said " << m_messages.front();
    // Up to the picture that came with the sound after the gap.
    EXPECT_GT(ExpectAviFramesWithin(before, 352, 288, "100502000", "100516000"), 30);
    // Recording resumes at 10:05:15, so the continuation begins at 16. The first file's limit just
    // above is the same second, so no picture belongs to both files.
    EXPECT_GT(ExpectAviFramesWithin(m_strFolder + "Cam01[10_05_16-10_05_22].avi", 352, 288, "100516000",
                                    "100523000"),
              30);

    // The recorder saw the way back at the second it was asked for, every
    // time, and nothing stepping or logging in again afterwards.
    char back[64];
    // A move with 1 goes to the second; one with 0, looked for below, goes only to the minute. The
    // end of the line is left open because only the beginning is compared.
    std::snprintf(back, sizeof back, "MOVE 1 camera 0 %04d-%02d-%02d 10:%02d:%02d", today.wYear, today.wMonth,
                  today.wDay, savedMinute, savedSecond);
    // Five ways back for five files: three ordinary runs and two from the range with the gap. The
    // lines arrive from another process, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::vector<std::string> lines = m_sim.Lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(back, 0) == 0; })
            >= 5;
    }, 20000)) << "the way back after each run";
    // A second for anything that would follow by itself.
    QTest::qWait(1000);
    const std::vector<std::string> lines = m_sim.Lines();
    for (const std::string& line : lines) {
        EXPECT_NE(line.rfind("MOVE 0 ", 0), 0u) << "a fall-back to the minute: " << line;
    }
    // One successful login in the whole test means that no run lost its connection and quietly
    // built a new one.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("LOGIN ", 0) == 0 && l.ends_with(" ok"); }),
              1)
        << "logged in again";
    for (const std::string& line : LinesAfterLast(lines, back)) {
        EXPECT_NE(line.rfind("STEP", 0), 0u) << "stepping after the last run: " << line;
    }
    EXPECT_EQ(m_pDlg->TimeTitle(), savedTitle);
    SaveShot(m_pDlg.get(), "sarnek-after-runs-in-a-row.png");
    SaveShot(dlg, "sarnek-export-dialog-after-runs.png");
}

// The seek lands at 10:00:00 instead of 10:00:20. The file is still named after the chosen range
// and must hold only pictures from 10:00:20 on, so what comes before has to be passed over, not
// written.
TEST_F(SarnekExport, ASeekRefusedToTheSecondStartsTheRunFromTheMinute)
{
    // This recorder moves by the minute only: the run's seek lands at the
    // minute's start, and that picture must still begin the run.
    Record(0, 1, 10, 0, 0, 60, 10, ClipAudio::Pcm, "cam0.mp4");
    ASSERT_TRUE(Start("[Faults]\nRefuseStep=1\n"));
    CClipExportDlg* dlg = OpenDialog(0, 20, 0, 26);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(WaitForStop("AVI Stop")) << MessageLine();
    EXPECT_TRUE(m_messages.empty()) << "a box said " << m_messages.front();
    EXPECT_GT(ExpectAviFramesWithin(m_strFolder + "Cam01[10_00_20-10_00_26].avi", 352, 288, "100020000",
                                    "100027000"),
              30);
    EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_START)->isEnabled());
}

TEST_F(SarnekExport, APlaybackTheRecorderRefusesIsSaidOnceAndTheRunEndsAfterFiveSeconds)
{
    Record(0, 1, 10, 0, 0, 60, 10, ClipAudio::Pcm, "cam0.mp4");
    ASSERT_TRUE(Start("[Faults]\nRefusePlay=1\n"));
    CClipExportDlg* dlg = OpenDialog(0, 10, 0, 15);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_messages.empty(); }, 20000)) << MessageLine();
    // The refusal is shown but does not end the run: it stays busy until the five seconds pass.
    // The count at the end makes sure that the later stop brings no second box.
    EXPECT_EQ(m_messages.front(), SEARCH_NOT_SUPPORTED);
    EXPECT_EQ(m_pDlg->ExportBusy(), 1);
    // Nothing comes: the five seconds end the run.
    m_timers.Advance(5000);
    EXPECT_EQ(MessageLine(), "AVI Stop!! ");
    EXPECT_EQ(m_pDlg->ExportBusy(), 0);
    EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_START)->isEnabled());
    EXPECT_EQ(m_messages.size(), 1u);
}

// The names of the files a folder holds.
std::vector<std::string> FilesIn(const std::string& folder)
{
    // A folder that does not exist gives an empty list. The order of the names is not defined, so
    // compare the result directly only with lists of at most one name, as the tests below do.
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
    return names;
}

// A run that gets nothing from the recorder, or nothing worth a file, ends by
// itself five seconds after it started, as a run that stopped getting
// pictures does: "AVI Stop!! ", the buttons back, no file left behind, and
// the window takes clicks again.
TEST_F(SarnekExport, ARunWithNothingToExportEndsByItselfAndLeavesNoFile)
{
    // Camera 1 records at 8 o'clock only; camera 3 has two pictures at 9.
    Record(0, 1, 8, 5, 0, 60, 10, ClipAudio::Pcm, "cam0.mp4");
    Record(2, 1, 9, 0, 0, 1, 2, ClipAudio::None, "cam2.mp4");
    ASSERT_TRUE(Start());
    // Gives the window a shown picture and an hour that has recordings before the runs ask for an
    // hour where there is little or nothing.
    ASSERT_NO_FATAL_FAILURE(ShowHour(8));
    CClipExportDlg* dlg = OpenDialog(0, 0, 0, 10);
    ASSERT_NE(dlg, nullptr);
    const struct {
        const char* label;
        const char* kind;
        int camera;
        int pictures; // the pictures the run is fed (the seek's and the playback's)
        const char* shot;
    } cases[] = {
        {"AVI of camera 1, nothing at 9", "ID_AVIMAKE_SAVE_OPTION1", 0, 0, "sarnek-export-nothing-avi.png"},
        {"clip of camera 1, nothing at 9", "ID_AVIMAKE_SAVE_OPTION2", 0, 0, "sarnek-export-nothing-mp4.png"},
        {"AVI of camera 3, too few pictures to write", "ID_AVIMAKE_SAVE_OPTION1", 2, 3,
         "sarnek-export-too-few.png"},
    };
    for (const auto& c : cases) {
        SetRange(dlg, 0, 0, 0, 10, 9);
        dlg->Combo(1016)->setCurrentIndex(c.camera);
        ClickItem(dlg, c.kind);
        ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
        ASSERT_EQ(m_pDlg->ExportBusy(), 1) << c.label;
        // For the two empty cases this is true at once. For camera 3 it waits until the pictures
        // there are have come in, so that the time is not moved on too early.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->FramesFed() >= c.pictures; }, 20000)) << c.label;
        // Watched from its start, whatever comes or does not.
        const bool watched = QTest::qWaitFor([&] { return m_timers.IsSet(SEARCH_TIMER_EXPORT); }, 20000);
        // The timer is advanced only if it was really set, and the failure is held back until the
        // shot has been saved, so there is a picture of the dialog even when nothing would have
        // ended the run.
        if (watched)
            m_timers.Advance(5000);
        dlg->repaint();
        SaveShot(dlg, c.shot);
        ASSERT_TRUE(watched) << c.label << ": nothing ends the run";
        EXPECT_EQ(MessageLine(), "AVI Stop!! ") << c.label;
        EXPECT_EQ(m_pDlg->ExportBusy(), 0) << c.label;
        EXPECT_EQ(m_pDlg->ExportState(), 0) << c.label;
        EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_START)->isEnabled()) << c.label;
        EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_CLOSE)->isEnabled()) << c.label;
        EXPECT_FALSE(dlg->Button(CClipExportDlg::IDC_STOP)->isEnabled()) << c.label;
        // Even the too few pictures of camera 3 must leave nothing, not even an unfinished file
        // under another name.
        EXPECT_EQ(FilesIn(m_strFolder), std::vector<std::string>{}) << c.label;
        EXPECT_TRUE(m_messages.empty()) << c.label << ": a box said " << m_messages.front();
        // The window is the user's again: four tiles, and back to one.
        QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(m_pDlg->Skin().GetItemRect("ID_BTN_SPLIT4")));
        // Splitting and going back returns the window to one tile, so the next case starts from
        // the same layout.
        EXPECT_EQ(m_pDlg->TileCount(), 4) << c.label;
        QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {}, Centre(m_pDlg->Skin().GetItemRect("ID_BTN_SPLIT1")));
        EXPECT_EQ(m_pDlg->TileCount(), 1) << c.label;
    }
}

// The recorder gone before Start, while the pictures come, or while the run
// waits to go on after a gap in the sound: the run ends by itself with
// "AVI Stop!! ", keeps what it wrote whole, and gives the window back.
TEST_F(SarnekExport, ARunWhoseRecorderIsGoneEndsByItself)
{
    Record(0, 1, 10, 0, 0, 10, 4, ClipAudio::Pcm, "before.mp4");
    Record(0, 1, 10, 0, 15, 10, 4, ClipAudio::Pcm, "after.mp4");
    enum EWhen { BEFORE_START, WHILE_PICTURES_COME, AT_THE_GAP };
    const struct {
        EWhen when;
        const char* label;
        const char* faults;
        // The names expected in the folder afterwards. Gone before the start there is none; in the
        // other two cases the one file keeps the name of the full range, although the pictures
        // stop earlier.
        std::vector<std::string> files;
        const char* shot;
    } cases[] = {
        {BEFORE_START, "gone before Start", "", {}, "sarnek-export-gone-before-start.png"},
        // The recorder stops sending part of the way, so it is surely killed
        // in the middle of the run.
        {WHILE_PICTURES_COME, "gone while pictures come", "[Faults]\nStallAfterFrames=20\n",
         {"Cam01[10_00_02-10_00_22].avi"}, "sarnek-export-gone-mid-run.png"},
        {AT_THE_GAP, "gone at the gap", "", {"Cam01[10_00_02-10_00_22].avi"}, "sarnek-export-gone-at-gap.png"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case needs a fresh recorder, because the one before was killed. The window goes
        // before its recorder, and a folder of its own keeps files of one case out of the next
        // one's list. The recordings were written once and serve all three.
        m_pDlg.reset();
        m_sim.Stop();
        m_messages.clear();
        m_strFolder = testsupport::Root() + "/gone" + std::to_string(n++) + "/";
        fs::create_directories(m_strFolder);
        ASSERT_TRUE(Start(c.faults)) << c.label;
        CClipExportDlg* dlg = OpenDialog(0, 2, 0, 22);
        ASSERT_NE(dlg, nullptr) << c.label;
        if (c.when == BEFORE_START) {
            ASSERT_TRUE(m_sim.Kill()) << c.label;
        }
        ClickItem(dlg, "ID_AVIMAKE_STARTSAVE");
        if (c.when == WHILE_PICTURES_COME) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDlg->FramesFed() > 4; }, 20000)) << MessageLine();
            ASSERT_TRUE(m_sim.Kill()) << c.label;
        } else if (c.when == AT_THE_GAP) {
            // The first file ends at the gap; its continuation is to start
            // a little later, when the recorder is gone.
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_timers.IsSet(SEARCH_TIMER_EXPORT_CONTINUE); }, 60000))
                << MessageLine();
            // The continuation is pending but not started, so the recorder is gone before the run
            // asks it for the next part. It must still count as busy after the timer, and then be
            // ended by the five-second watch.
            ASSERT_TRUE(m_sim.Kill()) << c.label;
            m_timers.Advance(2001);
            ASSERT_EQ(m_pDlg->ExportBusy(), 1) << c.label;
        }
        // Five seconds after the last sign of the recorder (or the start),
        // the run is over.
        // A file that ended at a gap in the sound goes on a little later
        // (a loaded machine can make such a gap of late pictures): the run
        // is over only when no continuation is pending either.
        const bool ended = QTest::qWaitFor([&] {
            // Both timers are moved on at each look, the continuation first, since firing it
            // begins a new run that sets its own watch. Idle alone is not the end, as the export
            // is also idle between two files.
            if (m_timers.IsSet(SEARCH_TIMER_EXPORT_CONTINUE))
                m_timers.Advance(2001);
            if (m_timers.IsSet(SEARCH_TIMER_EXPORT))
                m_timers.Advance(5000);
            return m_pDlg->ExportBusy() == 0 && !m_timers.IsSet(SEARCH_TIMER_EXPORT_CONTINUE);
        }, 30000);
        dlg->repaint();
        SaveShot(dlg, c.shot);
        ASSERT_TRUE(ended) << c.label << ": the run never ends";
        EXPECT_EQ(MessageLine(), "AVI Stop!! ") << c.label;
        EXPECT_EQ(m_pDlg->ExportState(), 0) << c.label;
        EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_START)->isEnabled()) << c.label;
        EXPECT_TRUE(dlg->Button(CClipExportDlg::IDC_CLOSE)->isEnabled()) << c.label;
        EXPECT_FALSE(dlg->Button(CClipExportDlg::IDC_STOP)->isEnabled()) << c.label;
        EXPECT_EQ(FilesIn(m_strFolder), c.files) << c.label;
        for (const std::string& file : c.files) {
            const testsupport::AviRead avi = testsupport::ReadAvi(m_strFolder + file);
            EXPECT_EQ(avi.error, "") << c.label;
            EXPECT_GT(NonEmptyVideoChunks(avi), 0) << c.label;
        }
        const int caption = m_pDlg->CaptionFlag();
        // The button toggles the caption, so any change of the flag shows that the click was
        // taken.
        QTest::mouseClick(m_pDlg.get(), Qt::LeftButton, {},
                          Centre(m_pDlg->Skin().GetItemRect("ID_BTN_CAPTION_SHOW")));
        EXPECT_NE(m_pDlg->CaptionFlag(), caption) << c.label << ": the window does not take clicks";
    }
}

// ---- A full disk ----------------------------------------------------------------------

TEST_CHILD_MAIN(ExportOnFullDisk)
{
    // args: port, folder, kind (0 AVI, 1 clip), file-size limit in bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    tagSEARCHCOMMANDLINE line;
    line.strAddress = "127.0.0.1";
    line.nPort = std::stoi(args.at(0));
    line.strUser = "admin";
    line.strPassword = "s3cret";
    // The body runs in a process of its own because the file-size limit set below holds for the
    // whole process and would hit the writes of other tests too.
    auto* window = new CSearchDlg(line, OSTREL_BIN_DIR);
    std::vector<std::string> messages;
    window->Hooks().messageBox = [&](const std::string& text) { messages.push_back(text); };
    window->Hooks().sleep = [](int ms) { QTest::qSleep(std::min(ms, 200)); };
    window->Hooks().login = [](tagSEARCHCOMMANDLINE&) { return false; };
    window->show();
    const win::SYSTEMTIME today = Today(0, 0, 0);
    // Leaves without printing a line, so the parent's check for ended| fails.
    if (!QTest::qWaitFor([&] { return window->DayMark(today.wDay - 1) == 1; }, 20000))
        return 2;
    window->SetPosition(today.wYear, today.wMonth, today.wDay, 10, 0, 0);
    window->OpenExportDialog();
    CClipExportDlg* dlg = window->ExportDialog();
    dlg->Combo(1007)->setCurrentIndex(10);
    dlg->Combo(1009)->setCurrentIndex(5);
    dlg->Combo(1013)->setCurrentIndex(10);
    dlg->Combo(1015)->setCurrentIndex(35);
    dlg->SetSaveFolder(args.at(1));
    if (args.at(2) == "1")
        dlg->SelectKind(CClipExportDlg::KIND_CLIP);
    // The limit is put on only now, with the window up and marked, so it can strike no file
    // written earlier. With SIGXFSZ ignored, a write beyond it fails with an error as on a full
    // disk instead of ending the process.
    const rlim_t bytes = static_cast<rlim_t>(std::stoll(args.at(3)));
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    dlg->Start();
    const bool ended = QTest::qWaitFor([&] { return !messages.empty() && window->ExportBusy() == 0; }, 60000);
    // One line for the parent, in three fields: whether the run ended, the first box, and the
    // dialog's message line.
    std::printf("%s|%s|%s\n", ended ? "ended" : "running", messages.empty() ? "" : messages.front().c_str(),
                dlg->Edit(CClipExportDlg::IDC_MESSAGE)->text().toStdString().c_str());
    // _Exit runs no destructors and need not write out buffered output, so the line has to be
    // flushed first.
    std::fflush(stdout);
    std::_Exit(0);
}

TEST_F(SarnekExport, AFullDiskStopsTheRunAndKeepsTheEarlierFile)
{
    Record(0, 1, 10, 0, 0, 40, 4, ClipAudio::Pcm, "cam0.mp4");
    std::string error;
    ASSERT_TRUE(m_sim.Start(BasicConfig(), error)) << error;
    // A raw picture takes 352 * 288 * 3 = 304128 bytes, so 1500000 bytes have room for four but
    // not for five. The clip is compressed and needs a far lower limit to fail within the same
    // range.
    const struct {
        const char* kind;
        const char* name;
        const char* limit;
    } cases[] = {{"0", "Cam01[10_00_05-10_00_35].avi", "1500000"}, {"1", "Cam01[10_00_05-10_00_35].mp4", "30000"}};
    for (const auto& c : cases) {
        const std::string folder = testsupport::Root() + "/full" + c.kind + "/";
        fs::create_directories(folder);
        // A file with the final name already exists, so the run has something to lose: its content
        // must be unchanged after the failure.
        const std::string path = folder + c.name;
        { std::ofstream(path) << "earlier clip"; }
        auto child = testsupport::StartChild(
            "ExportOnFullDisk", {QString::number(m_sim.Port()), QString::fromStdString(folder),
                                 QString::fromLatin1(c.kind), QString::fromLatin1(c.limit)});
        // The child allows its run 60 seconds; the longer wait here lets it report a run that
        // never ended.
        const std::string said = testsupport::ReadChildLine(*child, 90000);
        child->waitForFinished(20000);
        EXPECT_EQ(said.substr(0, 6), "ended|") << c.kind << ": " << said;
        EXPECT_NE(said.find("could not be"), std::string::npos) << said;
        EXPECT_NE(said.find(c.name), std::string::npos) << "the message names the file: " << said;
        // The search starts at 7, past the bar that closes ended|, so the match cannot be the box
        // text and has to be the start of the third field.
        EXPECT_NE(said.find("|The clip could not be", 7), std::string::npos) << "the message line says it: " << said;
        EXPECT_EQ(ReadAll(path), "earlier clip") << c.kind;
        // The one entry is the earlier file. Whatever the failed run had begun to write must be
        // gone from the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "no unfinished file is left";
    }
}

} // namespace
