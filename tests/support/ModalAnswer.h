#pragma once

// A modal window that the code under test opens and waits on: the test sees
// it as a person does (a grab of it while it is up) and answers it.

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testsupport {

// Runs action; the first modal window of class T that shows while it runs is
// grabbed, then given to answer, which must end it. Returns the grab (null
// when no such window showed).
template <class T>
QImage AnswerModal(const std::function<void()>& action, const std::function<void(T*)>& answer)
{
    QImage shot;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        poll.stop();
        shot = window->grab().toImage();
        answer(window);
    });
    poll.start();
    action();
    poll.stop();
    return shot;
}

// The mean grey level (0..255) of a grab: how light a window looks.
inline double MeanGrey(const QImage& image)
{
    if (image.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (static_cast<double>(image.width()) * image.height());
}

} // namespace testsupport
