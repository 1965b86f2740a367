#pragma once

// A second program holding the recording database open: a child process of
// the test executable that opens it, prints "HELD" and keeps it until the
// test closes the child's input. Include this header in one source file of
// an area that needs it (it defines the child's entry point).

#include "ChildProcess.h"
#include "MP4DB.h"

#include <QProcess>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

TEST_CHILD_MAIN(HoldRecordingDatabase)
{
    CMP4DB db;
    if (!db.OpenUtilDataBase()) {
        std::printf("FAILED\n");
        return 1;
    }
    std::printf("HELD\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    db.CloseUtilDataBase(0);
    return 0;
}

namespace testsupport {

class CHeldDatabase {
public:
    // Starts the holder; Held() tells whether it has the database.
    CHeldDatabase() : m_child(StartChild("HoldRecordingDatabase")) { m_bHeld = ReadChildLine(*m_child) == "HELD"; }
    ~CHeldDatabase() { Release(); }
    CHeldDatabase(const CHeldDatabase&) = delete;
    CHeldDatabase& operator=(const CHeldDatabase&) = delete;

    bool Held() const { return m_bHeld; }
    void Release()
    {
        if (!m_child)
            return;
        m_child->closeWriteChannel();
        if (!m_child->waitForFinished(10000))
            m_child->kill();
        m_child.reset();
    }

private:
    std::unique_ptr<QProcess> m_child;
    bool m_bHeld = false;
};

} // namespace testsupport
