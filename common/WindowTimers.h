#pragma once

// The window timers of one control (SetTimer / KillTimer): each id ticks
// repeatedly at its interval until killed; setting an id again restarts it
// with the new interval. Ticks arrive on the GUI thread through the callback
// given at creation and stop when the object is destroyed.
//
// Controls get their timers from CWindowTimers::Create, so tests can put a
// factory of fake timers in place and move time by hand.

#include "WinTypes.h"

#include <functional>
#include <memory>

class QObject;

class CWindowTimers {
public:
    using TimerProc = std::function<void(win::UINT id)>;
    using Factory = std::function<std::unique_ptr<CWindowTimers>(QObject* owner, TimerProc proc)>;

    virtual ~CWindowTimers() = default;

    virtual void SetTimer(win::UINT id, win::UINT elapse) = 0;
    virtual void KillTimer(win::UINT id) = 0;
    virtual bool IsTimerSet(win::UINT id) const = 0;
    // Milliseconds on the timers' own clock (any thread may ask): a control
    // that notes when something happened can tell, when a tick comes, how
    // long ago that was.
    virtual long long Now() const = 0;

    // Real timers (QTimer), or the test factory's when one is in place.
    static std::unique_ptr<CWindowTimers> Create(QObject* owner, TimerProc proc);
    // Puts a factory in place (an empty one restores the real timers) and
    // returns the one it replaced. Tests only.
    static Factory SetFactoryForTesting(Factory factory);
};
