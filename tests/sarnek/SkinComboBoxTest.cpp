/*
 * Grabs the widget into an image and reads single pixels, so the tests pin what the box really
 * paints: its drawn button, its fill when enabled or disabled, its border and its bitmap faces.
 */
#include "SkinComboBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

TEST(SkinComboBox, DrawnButtonBordersAndDisabledFace)
{
    CSkinComboBox combo;
    combo.addItems({"AVI", "MP4"});
    combo.resize(120, 40); // painted 24 high whatever the window
    combo.show();
    QImage shot = combo.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(combo.FaceMode(), 1);
    // The button takes the last 17 columns, 120 - 17 = 103, and 22 of the 24 painted rows, leaving
    // one free above and below.
    EXPECT_EQ(combo.ButtonRect(), QRect(103, 1, 17, 22));
    // The drawn button's face and its grey triangle.
    EXPECT_EQ(shot.pixelColor(105, 3), QColor(217, 217, 217));
    EXPECT_EQ(shot.pixelColor(111, 9), QColor(100, 100, 100));
    // The inside of the box is white while enabled, blue-grey when not.
    EXPECT_EQ(shot.pixelColor(60, 20), QColor(255, 255, 255));
    combo.setEnabled(false);
    shot = combo.grab().toImage();
    EXPECT_EQ(shot.pixelColor(60, 20), QColor(160, 168, 203));
    EXPECT_EQ(combo.SetBorder(0x0000FF, 4), 0);
    // The colour keeps red in its low byte, so 0x0000FF paints pure red; a width of 2 fills rows 0
    // and 1.
    EXPECT_EQ(combo.SetBorder(0x0000FF, 2), 1);
    shot = combo.grab().toImage();
    EXPECT_EQ(shot.pixelColor(60, 0), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(60, 1), QColor(255, 0, 0));
}

TEST(SkinComboBox, BitmapFacesAndPressing)
{
    CSkinComboBox combo;
    combo.addItems({"a", "b"});
    combo.resize(100, 24);
    EXPECT_EQ(combo.SetButtonBitmaps(QImage()), 0);
    EXPECT_EQ(combo.FaceMode(), 1);
    QImage normal(17, 22, QImage::Format_RGB32);
    normal.fill(QColor(0, 200, 0));
    QImage pressed(17, 22, QImage::Format_RGB32);
    pressed.fill(QColor(200, 0, 0));
    EXPECT_EQ(combo.SetButtonBitmaps(normal, pressed), 1);
    EXPECT_EQ(combo.FaceMode(), 2);
    combo.show();
    QImage shot = combo.grab().toImage();
    EXPECT_EQ(shot.pixelColor(90, 10), QColor(0, 200, 0));
    // At x 10 the press is far left of the button, which starts at 83, yet it still counts.
    QTest::mousePress(&combo, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(combo.IsPressed());
    shot = combo.grab().toImage();
    EXPECT_EQ(shot.pixelColor(90, 10), QColor(200, 0, 0));
    combo.hidePopup();
    QTest::mouseRelease(&combo, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(combo.IsPressed());
}
