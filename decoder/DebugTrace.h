#pragma once

// The decoder's debug trace: one text file per minute in the folder
// "C:\Vexlin_LOG", written only while that folder exists. Each call opens,
// appends one time-stamped line and closes.

#include <climits>

namespace umbrek {

class CDebugTrace {
public:
    // Maps the trace folder through the drive mapping. Allocates, so it runs
    // when the decoder is set up, not per frame: a folder created later is
    // found when its name is spelt as it was then (or exactly "Vexlin_LOG").
    void Resolve();

    // The folder exists now (a status query; allocates nothing).
    bool IsEnabled() const;

    void Write(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    const char* GetFolder() const { return m_szFolder; }

private:
    char m_szFolder[PATH_MAX] = {};
};

} // namespace umbrek
