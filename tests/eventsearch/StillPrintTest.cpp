// Keeping the picture on the screen: a JPEG still with its caption and the
// authenticity trailer, and a printed page with the picture and its time.

#include "StillPrint.h"
#include "ModalAnswer.h"
#include "SkinLook.h"
#include "TempRoot.h"
#include "ChildProcess.h"

#include "stamp/AuthStamp.h"

#include "Paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QPrinter>
#include <QProcess>

#include <csignal>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <fstream>
#include <iterator>

namespace {

// Drives SaveStillAs and PrintStill with made-up pictures and checks what reaches the disk, the
// message and the page. Each test sets a hook that stands in for the save or print dialog, while
// the fixture gathers failure messages in m_messages instead of opening a box. The hooks are
// global and capture test locals, so they have to be cleared after every test. Pictures are one
// flat colour, three bytes a pixel in blue, green, red order, so a check of a few pixels tells
// picture from caption or paper. Running out of disk space is played in a child process, because
// its file size limit holds for the whole process.
std::vector<win::BYTE> Picture(int width, int height)
{
    // Rows are packed without padding. That suits the widths used here: 352 and 64 pixels give
    // 1056 and 192 bytes, both already multiples of four.
    std::vector<win::BYTE> bits(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < bits.size(); i += 3) {
        bits[i] = 0x20;     // blue
        bits[i + 1] = 0x90; // green
        bits[i + 2] = 0x30; // red
    }
    return bits;
}

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StillPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook captures this fixture, which lives for one test only, so TearDown must take it
        // out again before the next test runs.
        SetStillMessageForTesting([this](QWidget*, const std::string& text) { m_messages.push_back(text); });
    }
    void TearDown() override
    {
        SetStillDialogsForTesting({}, {});
        SetStillMessageForTesting({});
    }
    std::vector<std::string> m_messages;
};

TEST_F(StillPrintTest, CaptionAndPrintedLine)
{
    // The fields run year, month, day of week, day, so 5 is Friday and 1 the day. Camera index 0
    // is captioned as 01; the caption pads the day to 01 and ends in the milliseconds, while the
    // printed line has a plain 1 and stops at the seconds.
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 450};
    EXPECT_EQ(StillCaption(t, 0), " 01:2006-12-01 10:20:30 450");
    EXPECT_EQ(PrintedTimeLine(t), "Record Time : 2006-12-1 10:20:30");
}

TEST_F(StillPrintTest, TheSaveDialogStartsAtDriveCOfTheDataRoot)
{
    // The real dialog, looked at and cancelled once it shows.
    QString shown;
    bool seen = false;
    // Looks for a visible file dialog and, when there is none yet, sets itself to run again 20 ms
    // later. It captures itself by reference, so it must outlive the dialog's event loop.
    std::function<void()> look = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog && dialog->isVisible()) {
                seen = true;
                shown = dialog->directory().absolutePath();
                dialog->reject();
                return;
            }
        }
        QTimer::singleShot(20, look);
    };
    // Has to be queued before SaveStillAs, which blocks in the dialog; the timer then fires from
    // the dialog's own event loop.
    QTimer::singleShot(0, look);
    const auto bits = Picture(352, 288);
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 450};
    EXPECT_EQ(SaveStillAs(nullptr, bits.data(), static_cast<int>(bits.size()), 352, 288, t, 0), 1);
    ASSERT_TRUE(seen);
    // canonical() throws if the folder is missing and resolves links, so the dialog has to show
    // the resolved path of an existing folder.
    EXPECT_EQ(std::filesystem::path(shown.toStdString()), std::filesystem::canonical(win::DriveRoot('c')));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(StillPrintTest, StillEndsWithTheJpegAndTheTrailer)
{
    const std::string path = testsupport::Root() + "/still.jpg";
    SetStillDialogsForTesting([&](QWidget*) { return path; }, {});
    const auto bits = Picture(352, 288);
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 450};
    EXPECT_EQ(SaveStillAs(nullptr, bits.data(), static_cast<int>(bits.size()), 352, 288, t, 0), 1);
    const auto file = ReadAll(path);
    // Two bytes more than the trailer, so that the look at end - 2 below stays inside the file.
    ASSERT_GT(file.size(), AUTH_TRAILER_SIZE + 2);
    const std::size_t end = file.size() - AUTH_TRAILER_SIZE;
    // FF D9 is the JPEG end marker: the trailer follows the picture directly, with nothing in
    // between.
    EXPECT_EQ(file[end - 2], 0xFF);
    EXPECT_EQ(file[end - 1], 0xD9);
    EXPECT_EQ(file[end], 'X');
    EXPECT_EQ(file[end + 1], 'X');
    // The stamp's bytes begin six bytes into the trailer and are masked, so they are parsed first
    // and then unmasked to plain values.
    const tagAUTH_STAMP stamp = authstamp::Unmask(authstamp::Parse(file.data() + end + 6));
    EXPECT_EQ(stamp.contentYear, 2006);
    EXPECT_EQ(stamp.contentMonth, 12);
    EXPECT_EQ(stamp.contentDay, 1);
    EXPECT_EQ(stamp.contentHour, 10);
    EXPECT_EQ(stamp.contentMinute, 20);
    EXPECT_EQ(stamp.contentSecond, 30);
    // Camera index 0 went in; the stamp counts cameras from 1.
    EXPECT_EQ(stamp.camera, 1);
    // The picture is there, with the white caption over its top-left corner.
    QImage image;
    ASSERT_TRUE(image.loadFromData(file.data(), static_cast<int>(end), "JPG"));
    EXPECT_EQ(image.size(), QSize(352, 288));
    // JPEG is lossy, so the green of 144 may come back as anything from 132 to 156.
    const QColor middle = image.pixelColor(176, 200);
    EXPECT_NEAR(middle.green(), 0x90, 12);
    int bright = 0;
    // The plain picture has a lightness of (144 + 32) / 2 = 88, so only caption pixels can pass
    // 200 in this strip.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            bright += image.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(bright, 20);
}

TEST_F(StillPrintTest, NoFolderNoFileNoTrailerAndCancelDoesNothing)
{
    const std::string path = testsupport::Root() + "/missing/still.jpg";
    SetStillDialogsForTesting([&](QWidget*) { return path; }, {});
    const auto bits = Picture(64, 48);
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 0};
    EXPECT_EQ(SaveStillAs(nullptr, bits.data(), static_cast<int>(bits.size()), 64, 48, t, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(path), std::string::npos) << m_messages[0];
    int asked = 0;
    SetStillDialogsForTesting([&](QWidget*) {
        ++asked;
        return std::string();
    }, {});
    // An empty path from the hook means the dialog was cancelled: it is asked once, and the
    // message count stays at the one from the failed save.
    EXPECT_EQ(SaveStillAs(nullptr, bits.data(), static_cast<int>(bits.size()), 64, 48, t, 0), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(StillPrintTest, AFailureBoxWearsTheLookOfTheWindowItOpensOver)
{
    // The real box: dark over a skinned program's window, the desktop's
    // light box over a program in the desktop's look.
    SetStillMessageForTesting({});
    const std::string path = testsupport::Root() + "/missing/still.jpg";
    SetStillDialogsForTesting([&](QWidget*) { return path; }, {});
    const auto bits = Picture(64, 48);
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 0};
    for (const bool skinned : {true, false}) {
        QWidget window;
        if (skinned)
            MarkSkinnedWindow(&window);
        window.show();
        QString said;
        // The first callable blocks while the box is open; the second answers it. The text is
        // copied there, before the box is accepted.
        const QImage box = testsupport::AnswerModal<QMessageBox>(
            [&] { SaveStillAs(&window, bits.data(), static_cast<int>(bits.size()), 64, 48, t, 0); },
            [&](QMessageBox* b) {
                said = b->text();
                b->accept();
            });
        EXPECT_NE(said.toStdString().find(path), std::string::npos) << said.toStdString();
        // The limits of 90 and 150 leave a gap, so a middling grey fails for either look.
        const double grey = testsupport::MeanGrey(box);
        if (skinned)
            EXPECT_LT(grey, 90) << "a light box over a skinned window";
        else
            EXPECT_GT(grey, 150) << "a dark box over a window in the desktop's look";
        if (skinned)
            box.save(QString::fromStdString(std::string(OSTREL_BIN_DIR) + "/../screenshots/still-failure-skinned.png"));
    }
}

TEST_F(StillPrintTest, SavingOverAnEarlierStillReplacesItWithoutLeftovers)
{
    const std::string path = testsupport::Root() + "/again.jpg";
    // The unnamed stream closes at the end of this statement, so the old text is on disk before
    // the save starts.
    std::ofstream(path) << "older";
    SetStillDialogsForTesting([&](QWidget*) { return path; }, {});
    const auto bits = Picture(64, 48);
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 0};
    EXPECT_EQ(SaveStillAs(nullptr, bits.data(), static_cast<int>(bits.size()), 64, 48, t, 0), 1);
    const auto file = ReadAll(path);
    ASSERT_GT(file.size(), AUTH_TRAILER_SIZE);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[file.size() - AUTH_TRAILER_SIZE], 'X');
    EXPECT_TRUE(m_messages.empty());
    int entries = 0;
    // rfind with position 0 matches only at the start of the name, so this counts files whose
    // names begin with .still-.
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::Root()))
        entries += entry.path().filename().string().rfind(".still-", 0) == 0;
    EXPECT_EQ(entries, 0);
}

TEST_CHILD_MAIN(StillOnFullDisk)
{
    // The kernel refuses writes past the limit as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // Arguments are the size limit in bytes and the path to save to. SIGXFSZ is ignored above
    // because its default action would end the process; ignored, the write fails with an error
    // that the save can report.
    const rlim_t bytes = static_cast<rlim_t>(std::stoull(args.at(0)));
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string path = args.at(1);
    SetStillDialogsForTesting([&](QWidget*) { return path; }, {});
    std::string said;
    SetStillMessageForTesting([&](QWidget*, const std::string& text) { said = text; });
    const auto bits = Picture(352, 288);
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 0};
    SaveStillAs(nullptr, bits.data(), static_cast<int>(bits.size()), 352, 288, t, 0);
    // The parent reads this line; it is empty when the save reported nothing.
    std::printf("%s\n", said.c_str());
    std::fflush(stdout);
    return 0;
}

TEST_F(StillPrintTest, AFullDiskLeavesNoStillAndKeepsTheEarlierOne)
{
    // The first limit stops the JPEG itself, the second only the trailer.
    const std::string sized = testsupport::Root() + "/sized.jpg";
    SetStillDialogsForTesting([&](QWidget*) { return sized; }, {});
    const auto bits = Picture(352, 288);
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 0};
    // A save without a limit measures the full length. The child saves the same picture, time and
    // camera, so its file would be just as long.
    SaveStillAs(nullptr, bits.data(), static_cast<int>(bits.size()), 352, 288, t, 0);
    const std::size_t whole = ReadAll(sized).size();
    // Makes sure that 600 bytes end inside the JPEG and not in the trailer.
    ASSERT_GT(whole, AUTH_TRAILER_SIZE + 600);
    const std::string path = testsupport::Root() + "/full.jpg";
    std::ofstream(path) << "earlier still";
    // The second limit leaves room for the whole JPEG and about half of the trailer.
    for (const std::size_t limit : {std::size_t{600}, whole - AUTH_TRAILER_SIZE / 2}) {
        SCOPED_TRACE(limit);
        auto child = testsupport::StartChild("StillOnFullDisk",
                                             {QString::number(limit), QString::fromStdString(path)});
        const std::string said = testsupport::ReadChildLine(*child, 20000);
        ASSERT_TRUE(child->waitForFinished(20000));
        EXPECT_NE(said.find("could not be saved as " + path), std::string::npos) << said;
        // Checked after both limits, so the second round also starts from the untouched earlier
        // file.
        const auto file = ReadAll(path);
        EXPECT_EQ(std::string(file.begin(), file.end()), "earlier still");
        for (const auto& entry : std::filesystem::directory_iterator(testsupport::Root()))
            EXPECT_NE(entry.path().filename().string().rfind(".still-", 0), 0u) << entry.path();
    }
}

TEST_F(StillPrintTest, PrintedPageHoldsThePictureAndTheTime)
{
    const std::string pdf = testsupport::Root() + "/page.pdf";
    SetStillDialogsForTesting({}, [&](QWidget*) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(pdf));
        printer->setResolution(600);
        printer->setPageSize(QPageSize(QPageSize::A4));
        // Without margins, positions on the rendered page can be measured from the edge of the
        // paper.
        printer->setPageMargins(QMarginsF(0, 0, 0, 0));
        return printer;
    });
    auto bits = Picture(64, 48);
    // A red top row (stored last: the picture is bottom-up).
    for (int x = 0; x < 64; ++x) {
        // Row 47 of 48 is stored last and shown on top; its first pixel starts at byte 47 * 64 * 3
        // = 9024.
        const std::size_t i = static_cast<std::size_t>(47 * 64 + x) * 3;
        bits[i] = 0;
        bits[i + 1] = 0;
        bits[i + 2] = 0xFF;
    }
    const win::SYSTEMTIME t{2006, 12, 5, 1, 10, 20, 30, 0};
    PrintStill(nullptr, t, 0, bits.data(), 64, 48);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
    if (!info.waitForStarted(5000))
        GTEST_FAIL() << "pdfinfo could not start: scripts/setup-deps.sh installs poppler-utils";
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_NE(info.readAllStandardOutput().indexOf("Print image"), -1);

    QProcess render;
    // pdftoppm adds the page number to the given prefix, hence page-1.png below. At 60 dpi an A4
    // page is about 496 by 702 pixels.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                              QString::fromStdString(pdf),
                                              QString::fromStdString(testsupport::Root() + "/page")});
    if (!render.waitForStarted(5000))
        GTEST_FAIL() << "pdftoppm could not start: scripts/setup-deps.sh installs poppler-utils";
    ASSERT_TRUE(render.waitForFinished(30000));
    QImage page(QString::fromStdString(testsupport::Root() + "/page-1.png"));
    ASSERT_FALSE(page.isNull());
    const std::string shots = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(shots);
    page.save(QString::fromStdString(shots + "/printed-still-page.png"));
    // At 60 dpi a device pixel of 600 dpi is a tenth: the picture spans
    // x 70..422 and y from a tenth of the page for 240 pixels.
    const int top = page.height() / 10;
    // x 246 is the middle of 70..422, and top + 120 is half way down the 240 pixels.
    EXPECT_NEAR(page.pixelColor(246, top + 120).green(), 0x90, 20);
    // The red top row (smoothed by the renderer) is at the top.
    EXPECT_GT(page.pixelColor(246, top + 2).red(), page.pixelColor(246, top + 120).red() + 60);
    EXPECT_LT(page.pixelColor(246, top + 2).green(), page.pixelColor(246, top + 120).green() - 40);
    // x 40 lies left of the picture, where the paper must stay white.
    EXPECT_GT(page.pixelColor(40, top + 120).lightness(), 240);
    // The time line half way down, dark ink on white.
    int ink = 0;
    // On a page 702 high and 496 wide this searches y 451..475 and x 142..341.
    for (int y = page.height() / 2 + 100; y < page.height() / 2 + 125; ++y)
        for (int x = (page.width() - 211) / 2; x < (page.width() - 211) / 2 + 200; ++x)
            ink += page.pixelColor(x, y).lightness() < 128;
    EXPECT_GT(ink, 20);
}

} // namespace
