/*
 * Takes a snapshot of the monitor rectangles at construction, from the test source if one is set,
 * otherwise from Qt's screens. Later screen changes need a new list.
 */
#include "MonitorList.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

CMonitorList::Source& TestSource()
{
    static CMonitorList::Source source;
    return source;
}

} // namespace

void CMonitorList::SetSourceForTesting(Source source)
{
    TestSource() = std::move(source);
}

CMonitorList::CMonitorList()
{
    if (TestSource()) {
        m_rects = TestSource()();
    } else {
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            // Right and bottom are exclusive: left 1920 and width 1280 give 3200, where
            // QRect::right() would give 3199.
            m_rects.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
        }
    }
    if (m_rects.size() > static_cast<std::size_t>(kMaxMonitors))
        m_rects.resize(kMaxMonitors);
}

int CMonitorList::GetMonitorRect(int index, win::RECT& rect) const
{
    if (index < 0 || index >= Count())
        return 0;
    rect = m_rects[static_cast<std::size_t>(index)];
    return 1;
}
