// The layout check itself, on small windows of plain controls that each show
// one fault a person would see: a dark caption on a dark face, a caption run
// into by a control drawn over it, a drop list that opens one row high.

#include "LayoutCheck.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace {

using testsupport::CLayoutCheck;

QLabel* Caption(QWidget* parent, const QString& text, const QColor& ink, const QColor& back, const QRect& at)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(at);
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, back);
    colours.setColor(QPalette::WindowText, ink);
    label->setPalette(colours);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QString Faults(QWidget& window)
{
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    CLayoutCheck check;
    check.Check(&window, QStringLiteral("window"));
    return check.Report();
}

} // namespace

TEST(LayoutCheckTest, ContrastIsMeasuredFromWhatIsPainted)
{
    EXPECT_NEAR(testsupport::ContrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 0.01);
    EXPECT_NEAR(testsupport::ContrastRatio(qRgb(0x19, 0x22, 0x2C), qRgb(0, 0, 0)), 1.3, 0.05);
    const struct {
        QColor ink, back;
        bool fault;
    } cases[] = {
        {Qt::black, QColor(0x19, 0x22, 0x2C), true},
        {QColor(0xD5, 0xDE, 0xE7), QColor(0x19, 0x22, 0x2C), false},
        {Qt::black, QColor(0xDD, 0xE5, 0xEC), false},
        {QColor(0x80, 0x80, 0x80), QColor(0x90, 0x90, 0x90), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ink.name().toStdString() + " on " + c.back.name().toStdString());
        QWidget window;
        window.resize(200, 60);
        Caption(&window, QStringLiteral("Whole picture"), c.ink, c.back, QRect(10, 10, 160, 30));
        const QString report = Faults(window);
        EXPECT_EQ(report.contains(QStringLiteral("stands out")), c.fault) << report.toStdString();
    }
    // A disabled control's dimmed caption is meant to recede.
    QWidget window;
    window.resize(200, 60);
    Caption(&window, QStringLiteral("Whole picture"), Qt::black, QColor(0x19, 0x22, 0x2C), QRect(10, 10, 160, 30))
        ->setEnabled(false);
    EXPECT_EQ(Faults(window), QString());
}

TEST(LayoutCheckTest, ACaptionRunIntoByAControlDrawnOverItIsAFault)
{
    for (const int top : {26, 40}) {
        SCOPED_TRACE(top);
        // A frame whose caption sits at its top, and a table laid inside it
        // after it (so drawn over it) starting at `top`.
        QWidget window;
        window.resize(300, 200);
        auto* frame = new QWidget(&window);
        frame->setGeometry(10, 10, 280, 180);
        Caption(frame, QStringLiteral("Relay hours (Hg)"), Qt::black, Qt::white, QRect(10, 10, 200, 22))
            ->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        auto* table = new QWidget(frame);
        table->setAutoFillBackground(true);
        table->setGeometry(10, top, 260, 100);
        const QString report = Faults(window);
        EXPECT_EQ(report.contains(QStringLiteral("is crossed by")), top < 32) << report.toStdString();
    }
}

TEST(LayoutCheckTest, ADropListShowsItsEntriesUpToTenRows)
{
    const struct {
        int entries, rows;
        bool fault;
    } cases[] = {{5, 1, true}, {5, 5, false}, {30, 10, false}, {30, 6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.rows << " rows");
        QWidget window;
        window.resize(200, 60);
        auto* combo = new QComboBox(&window);
        combo->setGeometry(10, 10, 120, 24);
        combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        combo->setMaxVisibleItems(c.rows);
        for (int i = 0; i < c.entries; ++i)
            combo->addItem(QString::number(i + 1));
        const QString report = Faults(window);
        EXPECT_EQ(report.contains(QStringLiteral("rows whole")), c.fault) << report.toStdString();
        EXPECT_FALSE(combo->view()->isVisible()) << "the check closes what it opened";
    }
}
