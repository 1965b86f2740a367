#pragma once

// What the live-view client's tests share: the generated skin, and pictures
// of what a person sees, kept in build/screenshots/ as tulvar-<name>.png.

#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

inline void SaveScreenshot(const QImage& image, const QString& name)
{
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    image.save(dir + QStringLiteral("/tulvar-%1.png").arg(name));
}

inline void SaveScreenshot(QWidget* widget, const QString& name) { SaveScreenshot(widget->grab().toImage(), name); }

// The generated skin, loaded as the program loads it.
inline void LoadTulvarSkin()
{
    ASSERT_GE(Vinchar_LoadSkin(OSTREL_BIN_DIR "/skin/Dovrane.ini", OSTREL_BIN_DIR "/skin/Dovrane.bmp",
                               VINCHAR_SET_MAIN),
              1);
    ASSERT_TRUE(Vinchar_InitSkin(OSTREL_BIN_DIR "/skin/Dovrane.ini", VINCHAR_SET_MAIN));
}
