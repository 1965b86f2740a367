#pragma once

// The engine's reports as Qt signals, for a view that lives on the window
// thread: a signal emitted on a playback thread reaches a receiver of the
// window thread through its event queue (connect with Qt::AutoConnection or
// Qt::QueuedConnection), so the playback thread never touches a widget and
// never waits for the window thread. Reports made on the window thread itself
// (single steps) are delivered at once.

#include "PlaybackHost.h"

#include <QObject>
#include <QString>

class CQueuedPlaybackHost : public QObject, public IPlaybackHost {
    Q_OBJECT
public:
    explicit CQueuedPlaybackHost(QObject* parent = nullptr) : QObject(parent) {}

    void OnPictureChanged() override { emit pictureChanged(); }
    void OnPlaybackMessage(const std::string& text) override { emit playbackMessage(QString::fromStdString(text)); }
    void OnPlaybackEnded(unsigned nRun, PlaybackFollowUp followUp) override
    {
        emit playbackEnded(nRun, static_cast<int>(followUp));
    }
    void OnFirstPictureShown() override { emit firstPictureShown(); }

signals:
    void pictureChanged();
    void playbackMessage(const QString& text);
    // followUp is a PlaybackFollowUp.
    void playbackEnded(unsigned nRun, int followUp);
    void firstPictureShown();
};
