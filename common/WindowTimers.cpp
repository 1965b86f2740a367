/*
 * Runs a control's numbered timers on QTimer, one timer object per id, and hands each tick to a
 * single callback. Create is the way in: it asks the test factory when one is set and otherwise
 * builds the Qt version. A timer is made at the first SetTimer for its id, is only stopped by
 * KillTimer, and is deleted with the object.
 */
#include "WindowTimers.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <map>

namespace {

class CQtWindowTimers : public CWindowTimers {
public:
    CQtWindowTimers(QObject* owner, TimerProc proc) : m_pOwner(owner), m_proc(std::move(proc)) {}
    ~CQtWindowTimers() override
    {
        for (auto& [id, timer] : m_timers)
            delete timer;
    }

    void SetTimer(win::UINT id, win::UINT elapse) override
    {
        QTimer*& timer = m_timers[id];
        if (!timer) {
            // Has no parent, so the destructor must delete it.
            timer = new QTimer;
            timer->setTimerType(Qt::PreciseTimer);
            // With the owner as context, Qt drops the connection when the owner dies. Without an
            // owner the timer itself serves as context.
            QObject::connect(timer, &QTimer::timeout, m_pOwner ? m_pOwner.data() : timer, [this, id] {
                if (m_proc)
                    m_proc(id);
            });
        }
        timer->start(static_cast<int>(elapse));
    }

    void KillTimer(win::UINT id) override
    {
        auto it = m_timers.find(id);
        // The stopped timer stays in the map, so a later SetTimer restarts it without connecting a
        // second time.
        if (it != m_timers.end())
            it->second->stop();
    }

    bool IsTimerSet(win::UINT id) const override
    {
        auto it = m_timers.find(id);
        return it != m_timers.end() && it->second->isActive();
    }

    long long Now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    QPointer<QObject> m_pOwner;
    TimerProc m_proc;
    std::map<win::UINT, QTimer*> m_timers;
};

CWindowTimers::Factory& TestFactory()
{
    static CWindowTimers::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<CWindowTimers> CWindowTimers::Create(QObject* owner, TimerProc proc)
{
    if (TestFactory())
        return TestFactory()(owner, std::move(proc));
    return std::make_unique<CQtWindowTimers>(owner, std::move(proc));
}

CWindowTimers::Factory CWindowTimers::SetFactoryForTesting(Factory factory)
{
    Factory old = std::move(TestFactory());
    TestFactory() = std::move(factory);
    return old;
}
