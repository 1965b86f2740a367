#pragma once

// The main window's small rules, kept apart from the window so they can be
// checked on their own: event notices, the activity bar, the warning beeps
// and the sound modes.

#include "engine/EventRecord.h"

#include <string>

// The two texts an event record shows: the status line and the longer tip.
struct tagLIVENOTICE {
    bool bShow = false;     // false: nothing is shown or counted (still journalled)
    bool bRestore = false;  // brings the window back from the tray unless muted
    std::string strLine;
    std::string strTip;
};

// Normalises the record as the journal stores it (index -2: the mask field
// carries a bit number and becomes that bit) and makes the texts. `time` is
// the record's time as "%x %X"; skin texts come through `skinText`.
tagLIVENOTICE FormatLiveNotice(EventRecord& record, const std::string& time, SkinTextFunction skinText);

// The record's time in the local "%x %X" form.
std::string FormatNoticeTime(const win::SYSTEMTIME& time);

// The ten-cell activity bar. Step() runs every 10 ms with the engine's count
// of received frames.
class CActivityBar {
public:
    void Step(long long frames);
    int Lit() const { return m_nLit; }
    int Direction() const { return m_nDirection; }

    // Ticks between steps for the frames that arrived since the last one.
    static int Interval(long long delta);

private:
    int m_nLit = -1;
    int m_nDirection = 1;
    int m_nTicks = 0;
    long long m_llLast = 0;
};

// At most three warning beeps are owed; one is paid each second.
class CBeepCounter {
public:
    void Add() { if (m_nOwed < 3) ++m_nOwed; }
    // One second passed: true when a beep sounds now.
    bool Tick(bool muted);
    void Reset() { m_nOwed = 0; }
    int Owed() const { return m_nOwed; }

private:
    int m_nOwed = 0;
};

// The window's sound modes (1 speak, 2 listen, 3 duplex) as the library's
// (speak 2, listen 1, duplex 3; 0 off).
int EngineSoundMode(int windowMode);
