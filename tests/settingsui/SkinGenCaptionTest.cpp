// The skin generator refuses a face whose caption it would draw cut: such a
// skin never reaches the programs.

#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// A failed ASSERT here leaves only this function; Generate still goes on and runs the generator.
void Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Runs the generator on a skin of one button; its exit status and messages.
std::pair<int, QString> Generate(const QByteArray& button)
{
    const QString source = QString::fromStdString(testsupport::Root()) + QStringLiteral("/skin-source");
    Write(source + QStringLiteral("/windows/one.items"), "0 1101 window 0 0 200 100 bg=page\n" + button + "\n");
    Write(source + QStringLiteral("/layouts/standard.items"), "@layout 1\n");
    Write(source + QStringLiteral("/entries.txt"), "");
    Write(source + QStringLiteral("/texts.txt"), "");
    QProcess run;
    // Joins the error stream to the output, so one readAll returns the messages from both.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(OSTREL_SKINGEN),
              {QStringLiteral("--source"), source, QStringLiteral("--out"),
               QString::fromStdString(testsupport::Root()) + QStringLiteral("/skin-out")});
    // Waits up to 30 seconds. The -1 matches neither status the tests expect, so a hang shows up
    // as a failure.
    if (!run.waitForFinished(30000))
        return {-1, QStringLiteral("skingen did not finish")};
    return {run.exitCode(), QString::fromUtf8(run.readAll())};
}

TEST(SkinGenCaptions, AFaceCaptionThatFitsIsDrawn)
{
    const auto [status, messages] = Generate("0 1202 button 10 10 100 36 label=\"OK\"");
    EXPECT_EQ(status, 0) << qPrintable(messages);
}

TEST(SkinGenCaptions, ACaptionWiderOrTallerThanItsFaceIsRefused)
{
    // Three ways not to fit: too wide for 60, too tall for 8, and a section with an icon beside
    // its text. The second has the same caption and width as the button that is accepted at height
    // 36.
    for (const char* button : {"0 1202 button 10 10 60 36 label=\"Apply these settings\"",
                               "0 1202 button 10 10 100 8 label=\"OK\"",
                               "0 2002 section 10 10 120 52 label=\"Recording disks\" icon=disk"}) {
        const auto [status, messages] = Generate(button);
        // Exactly 1, which also tells a refusal from the helper's own -1.
        EXPECT_EQ(status, 1) << button;
        EXPECT_TRUE(messages.contains(QStringLiteral("one.items:2: caption"))) << qPrintable(messages);
        EXPECT_TRUE(messages.contains(QStringLiteral("does not fit"))) << qPrintable(messages);
    }
}

} // namespace
