// The debug trace: one file a minute in "C:\Vexlin_LOG", only while that
// folder exists.

#include "DecoderTestUtil.h"

#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <ctime>

using namespace decodertest;
using umbrekenc::CFrameEncoder;
using umbrekenc::tagFIELD_OPTIONS;

TEST(DebugTrace, WritesTimeStampedLinesIntoTheMappedFolderWhateverItsCase)
{
    // The folder name differs in case from "Vexlin_LOG": Windows names ignore case.
    const QString folder = QString::fromStdString(testsupport::Root() + "/drives/c/VEXLIN_log");
    // The folder has to be in place before Decompress runs, since the trace lines are expected
    // from that one call.
    ASSERT_TRUE(QDir().mkpath(folder));
    CFrameEncoder encoder(48, 32, umbrekenc::FlatTables());
    const Bytes frame = encoder.EncodePicture(umbrekenc::MakeScene(48, 32, 0, 1, 0, 1), tagFIELD_OPTIONS {});
    auto decoder = MakeDecoder(48, 32, 3);
    Bytes out(OutputSize(48, 32, 3));
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(Decompress(*decoder, frame, out), 1);

    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    std::tm local;
    localtime_r(&before, &local);
    // The names carry the local date: tm_mon counts from 0, hence the + 1, and both numbers are
    // padded to two digits, so 5 March gives ZN0305_ and then any four digits.
    const QRegularExpression name(QStringLiteral("^ZN%1%2_\\d{4}\\.txt$")
                                      .arg(local.tm_mon + 1, 2, 10, QLatin1Char('0'))
                                      .arg(local.tm_mday, 2, 10, QLatin1Char('0')));
    QByteArray text;
    // Joining the files in name order lets a trace that is split over two files still match as one
    // text.
    for (const QString& file : files) {
        EXPECT_TRUE(name.match(file).hasMatch()) << file.toStdString();
        QFile f(QDir(folder).filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text += f.readAll();
    }
    const QString size = QString::number(frame.size());
    // These strings are pieces of a regular expression, so literal brackets and parentheses are
    // escaped; the last part of the time may have two or three digits.
    const QString stamp = QStringLiteral("\\[\\d{2}:\\d{2}:\\d{2}:\\d{2,3} \\d{4}-\\d{2}-\\d{2}\\] ");
    const QStringList expected = {
        stamp + "=====>>>nSrcLength:" + size + " HdrSize:" + size + "\n \r\n",
        stamp + ">>>> File size OK\n \r\n",
        stamp + "KT2859_CONFIG_240 Header Size:" + size + " ReturnSize:" + size + " \\(0\\) \n \r\n",
    };
    // Anchored at both ends, so a missing, extra or reordered line fails as well as a wrong size.
    const QRegularExpression whole("^" + expected.join("") + "$");
    EXPECT_TRUE(whole.match(QString::fromLatin1(text)).hasMatch()) << text.toStdString();
}

TEST(DebugTrace, NothingIsWrittenWithoutTheFolder)
{
    CFrameEncoder encoder(32, 16, umbrekenc::FlatTables());
    const Bytes frame = encoder.EncodePicture(umbrekenc::MakeScene(32, 16, 0, 1, 0, 1), tagFIELD_OPTIONS {});
    auto decoder = MakeDecoder(32, 16, 3);
    Bytes out(OutputSize(32, 16, 3));
    ASSERT_EQ(Decompress(*decoder, frame, out), 1);
    // Checking the parent of all drives also catches a decoder that creates the folder itself. The
    // root must not still hold the tree made by the test above.
    EXPECT_FALSE(QDir(QString::fromStdString(testsupport::Root() + "/drives")).exists());
}
