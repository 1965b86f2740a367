#pragma once

// Pictures of what a person sees, kept in build/screenshots/ as
// tulvar-<name>.png.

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
