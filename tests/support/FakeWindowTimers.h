#pragma once

// Window timers that tick only when a test moves time: while a hub is alive,
// every control gets fake timers, and Advance(ms) fires what falls due, in
// time order, as the real timers would.

#include "WindowTimers.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

class CFakeTimerHub {
public:
    class CFakeTimers : public CWindowTimers {
    public:
        CFakeTimers(CFakeTimerHub* hub, TimerProc proc) : m_pHub(hub), m_proc(std::move(proc))
        {
            m_pHub->m_live.insert(this);
        }
        ~CFakeTimers() override { m_pHub->m_live.erase(this); }
        void SetTimer(win::UINT id, win::UINT elapse) override
        {
            m_timers[id] = {elapse, m_pHub->m_nNow + static_cast<long>(elapse), m_pHub->m_nSerial++};
            m_pHub->m_nSets++;
        }
        void KillTimer(win::UINT id) override { m_timers.erase(id); }
        bool IsTimerSet(win::UINT id) const override { return m_timers.count(id) != 0; }
        long long Now() const override { return m_pHub->m_nNow.load(); }

        struct tagTIMER {
            win::UINT nElapse;
            long nDue;
            long nSerial;
        };
        CFakeTimerHub* m_pHub;
        TimerProc m_proc;
        std::map<win::UINT, tagTIMER> m_timers;
    };

    CFakeTimerHub()
    {
        m_old = CWindowTimers::SetFactoryForTesting(
            [this](QObject*, CWindowTimers::TimerProc proc) -> std::unique_ptr<CWindowTimers> {
                return std::make_unique<CFakeTimers>(this, std::move(proc));
            });
    }
    ~CFakeTimerHub() { CWindowTimers::SetFactoryForTesting(std::move(m_old)); }
    CFakeTimerHub(const CFakeTimerHub&) = delete;
    CFakeTimerHub& operator=(const CFakeTimerHub&) = delete;

    // Moves time on by `ms`, firing every tick that falls due on the way.
    void Advance(long ms)
    {
        const long target = m_nNow.load() + ms;
        for (;;) {
            CFakeTimers* owner = nullptr;
            win::UINT id = 0;
            long due = 0, serial = 0;
            for (CFakeTimers* timers : m_live)
                for (const auto& [tid, t] : timers->m_timers)
                    if (t.nDue <= target && (!owner || t.nDue < due || (t.nDue == due && t.nSerial < serial))) {
                        owner = timers;
                        id = tid;
                        due = t.nDue;
                        serial = t.nSerial;
                    }
            if (!owner)
                break;
            m_nNow = due;
            auto& t = owner->m_timers[id];
            t.nDue += std::max<long>(1, static_cast<long>(t.nElapse));
            owner->m_proc(id);  // may kill, set, or destroy the timers
        }
        m_nNow = target;
    }

    long Now() const { return m_nNow.load(); }
    // Whether any live control has timer `id` running.
    bool IsSet(win::UINT id) const
    {
        return std::any_of(m_live.begin(), m_live.end(), [id](CFakeTimers* t) { return t->IsTimerSet(id); });
    }
    bool AnySet() const
    {
        return std::any_of(m_live.begin(), m_live.end(), [](CFakeTimers* t) { return !t->m_timers.empty(); });
    }

private:
    CWindowTimers::Factory m_old;
    std::set<CFakeTimers*> m_live;
    // Read by callback threads through Now().
    std::atomic<long> m_nNow{0};
    long m_nSerial = 0;
    long m_nSets = 0;
};
