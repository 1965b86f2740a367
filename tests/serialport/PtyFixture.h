#pragma once

// A pseudo-terminal pair whose slave the test's data root assigns to a COM
// number, as a USB adapter would be: the test holds the master end.

#include "Profile.h"
#include "Paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

class CPtyPair {
public:
    explicit CPtyPair(int com = 0)
    {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&m_fdMaster, &slave, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << errno;
            return;
        }
        m_strSlave = name;
        // The port opens the slave itself; the test's copy would keep the
        // line up after the port closes.
        ::close(slave);
        termios tio{};
        ::tcgetattr(m_fdMaster, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fdMaster, TCSANOW, &tio);
        if (com > 0)
            Assign(com);
    }
    ~CPtyPair() { CloseMaster(); }

    void Assign(int com) const
    {
        win::WritePrivateProfileStringA("Serial", ("COM" + std::to_string(com)).c_str(), m_strSlave.c_str(),
                                        win::DataPath("ostrel.ini").c_str());
    }

    bool Write(const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fdMaster, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EAGAIN) {
                pollfd p{m_fdMaster, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void CloseMaster()
    {
        if (m_fdMaster >= 0)
            ::close(m_fdMaster);
        m_fdMaster = -1;
    }

    int Master() const { return m_fdMaster; }
    const std::string& Slave() const { return m_strSlave; }

private:
    int m_fdMaster = -1;
    std::string m_strSlave;
};
