/*
 * Serves other programs' requests with one poll loop that takes each connection from header to
 * body to routing to reply. Start opens the socket and launches the thread; the destructor raises
 * the stop flag, wakes the loop and joins it. The connections belong to the loop alone and need no
 * lock. Replies from other threads arrive through the locked reply box, and an eventfd brings the
 * loop out of poll to collect them by connection id.
 */
#include "WindowListener.h"

#include "LocalSocket.h"
#include "WindowWire.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace win::internal {

using Clock = std::chrono::steady_clock;

// Replies finished on windows' threads, waiting for the listener to write
// them. Shared with the completion callbacks, which may outlive the listener.
struct CWindowListener::tagREPLYBOX {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::string>> replies;
    // Guarded by the mutex like the replies. Once set, later pushes are dropped and the loop
    // leaves at the start of its next turn.
    bool bStop = false;
    int nWakeFd = -1;

    // A failed eventfd leaves the descriptor negative, which Start checks before launching a
    // thread that could not be woken.
    tagREPLYBOX() : nWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~tagREPLYBOX()
    {
        if (nWakeFd >= 0)
            ::close(nWakeFd);
    }
    // Adds to the eventfd counter, which makes it readable. Several wakes before a read merge into
    // one, which is enough because the loop collects all waiting replies in a turn.
    void Wake()
    {
        std::uint64_t one = 1;
        while (::write(nWakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    }
    // The reply is stored before the wake, so the loop finds it when it comes round. The lock is
    // dropped first so that the woken thread does not have to wait for it.
    void Push(std::uint64_t id, std::string reply)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (bStop)
                return;
            replies.emplace_back(id, std::move(reply));
        }
        Wake();
    }
};

// Goes from reading (neither flag) to bHeader to bAnswering. While bAnswering is set and strOut is
// empty, the window's handler still owes a reply; a filled strOut means writing is under way.
struct CWindowListener::tagCONNECTION {
    int fd = -1;
    std::string strIn;
    tagWIREREQUEST request;
    bool bHeader = false;    // header read and checked
    bool bAnswering = false; // request complete, the reply is pending or being written
    std::string strOut;
    std::size_t nOut = 0;
    bool bDone = false;      // the reply is written (or the peer has gone)
    // Applies until the request is complete; a handler may take as long as it likes to answer.
    Clock::time_point tDeadline;
};

CWindowListener::CWindowListener(RouteFn route, ExistsFn exists)
    : m_fnRoute(std::move(route)), m_fnExists(std::move(exists)), m_pReplies(std::make_shared<tagREPLYBOX>())
{
}

// The thread polls the listening socket, so that is closed and its file removed only after the
// join. This must run on some thread other than the listener's, which cannot join itself.
CWindowListener::~CWindowListener()
{
    {
        std::lock_guard<std::mutex> lock(m_pReplies->mutex);
        m_pReplies->bStop = true;
    }
    m_pReplies->Wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_nListenFd >= 0) {
        ::close(m_nListenFd);
        ::unlink(m_strPath.c_str());
    }
}

// Refuses a second start while the socket is open. The thread is created last, when everything Run
// uses is in place.
bool CWindowListener::Start(const std::string& socketPath)
{
    if (m_nListenFd >= 0 || m_pReplies->nWakeFd < 0)
        return false;
    m_strPath = socketPath;
    m_nListenFd = ListenLocal(socketPath, MAX_CONNECTIONS);
    if (m_nListenFd < 0)
        return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CWindowListener::Run()
{
    // Keyed by a growing id and not by descriptor, because the system reuses descriptor numbers: a
    // late reply for a closed connection then finds no entry instead of a newcomer's.
    std::map<std::uint64_t, tagCONNECTION> connections;
    std::uint64_t nextId = 1;
    std::vector<char> buffer(64 * 1024);

    auto close = [&](std::map<std::uint64_t, tagCONNECTION>::iterator it) {
        ::close(it->second.fd);
        return connections.erase(it);
    };

    // Writes what the socket takes now; false when the connection is done
    // with (the whole reply written, or the peer gone).
    auto flush = [](tagCONNECTION& c) {
        while (c.nOut < c.strOut.size()) {
            // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and
            // could end the process.
            ssize_t put = ::send(c.fd, c.strOut.data() + c.nOut, c.strOut.size() - c.nOut, MSG_NOSIGNAL);
            // A full socket buffer or an interrupted call keeps the connection; nOut marks where
            // the next POLLOUT resumes.
            if (put < 0)
                return errno == EAGAIN || errno == EINTR;
            c.nOut += static_cast<std::size_t>(put);
        }
        return false;  // one request per connection: done
    };

    // The reply goes out at once: the message it answers may end the window,
    // and with the last window this listener, before another turn.
    auto answer = [&](tagCONNECTION& c, std::uint16_t status, LRESULT result) {
        c.strOut = EncodeReply({status, result});
        c.nOut = 0;
        // Only a mark, not a close: the caller up in the loop still holds a reference to this
        // connection and erases it when it is finished with it.
        if (!flush(c))
            c.bDone = true;
    };

    // A complete request: route it, or answer at once.
    auto handle = [&](std::uint64_t id, tagCONNECTION& c) {
        c.bAnswering = true;
        const tagWIREREQUEST& r = c.request;
        if (r.nType == WIRE_PING) {
            answer(c, m_fnExists(r.hwnd) ? WIRE_OK : WIRE_NO_WINDOW, 0);
            return;
        }
        tagQUEUEDMSG msg;
        msg.hwnd = r.hwnd;
        msg.uMsg = r.uMsg;
        msg.wParam = r.wParam;
        msg.lParam = r.lParam;
        bool sent = r.nType == WIRE_SEND;
        // The sender's lParam is a pointer in its own address space and means nothing here. The
        // bytes after the header travel in the message instead, and lParam is filled in again at
        // delivery. They must be copied out before strIn is cleared below.
        if (sent && r.uMsg == WM_COPYDATA) {
            msg.bCopyData = true;
            msg.dwData = r.dwData;
            msg.strData = c.strIn.substr(WIRE_REQUEST_HEADER_SIZE);
            msg.lParam = 0;
        }
        c.strIn.clear();
        // Gives the body's memory back while the reply is pending; clear alone would keep the
        // capacity.
        c.strIn.shrink_to_fit();
        if (sent) {
            // The callback holds just the id and a weak pointer, so a message still queued when
            // the listener is gone finishes without effect.
            std::weak_ptr<tagREPLYBOX> box = m_pReplies;
            msg.fnDone = [box, id](bool delivered, LRESULT result) {
                if (auto replies = box.lock())
                    replies->Push(id, EncodeReply({delivered ? WIRE_OK : WIRE_NO_WINDOW, delivered ? result : 0}));
            };
            // When routing succeeds nothing is written yet, and the connection waits for fnDone. A
            // posted message, below, is answered as soon as it has been routed.
            if (!m_fnRoute(std::move(msg), true))
                answer(c, WIRE_NO_WINDOW, 0);
        } else {
            answer(c, m_fnRoute(std::move(msg), false) ? WIRE_OK : WIRE_NO_WINDOW, 0);
        }
    };

    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_pReplies->mutex);
            if (m_pReplies->bStop)
                break;
            for (auto& [id, reply] : m_pReplies->replies) {
                auto it = connections.find(id);
                // Replies whose connection has closed are dropped, and one already being written
                // is not overwritten.
                if (it != connections.end() && it->second.bAnswering && it->second.strOut.empty()) {
                    it->second.strOut = std::move(reply);
                    it->second.nOut = 0;
                }
            }
            m_pReplies->replies.clear();
        }

        // Requests that do not arrive in time are dropped.
        Clock::time_point now = Clock::now();
        int timeoutMs = 1000;
        for (auto it = connections.begin(); it != connections.end();) {
            if (!it->second.bAnswering && now >= it->second.tDeadline) {
                it = close(it);
                continue;
            }
            if (!it->second.bAnswering) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.tDeadline - now).count();
                // The cast drops fractions of a millisecond, so one is added: with 0.4 ms left,
                // poll waits 1 ms instead of spinning at 0. With 2500 ms left the wait stays at
                // 1000.
                timeoutMs = std::min<int>(timeoutMs, static_cast<int>(left) + 1);
            }
            ++it;
        }

        fds.clear();
        ids.clear();
        fds.push_back({m_pReplies->nWakeFd, POLLIN, 0});
        // At the limit the listener asks for no events, otherwise a waiting connection would wake
        // poll again and again. Its slot stays, so that connection i is always at fds[i + 2].
        fds.push_back({m_nListenFd, static_cast<short>(connections.size() < MAX_CONNECTIONS ? POLLIN : 0), 0});
        for (auto& [id, c] : connections) {
            // Reading stays on even while answering, since a peer that closes shows up as
            // readable.
            short events = POLLIN;
            if (!c.strOut.empty())
                events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
        }
        int n = ::poll(fds.data(), fds.size(), timeoutMs);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            // Resets the counter. The replies are collected afterwards, at the top of the next
            // turn, so one pushed in between is either picked up there or wakes poll again.
            while (::read(m_pReplies->nWakeFd, &value, sizeof(value)) < 0 && errno == EINTR) {
            }
        }

        for (std::size_t i = 0; i < ids.size(); ++i) {
            short revents = fds[i + 2].revents;
            if (!revents)
                continue;
            auto it = connections.find(ids[i]);
            if (it == connections.end())
                continue;
            tagCONNECTION& c = it->second;
            bool drop = false;
            if (revents & POLLIN) {
                if (c.bAnswering) {
                    // Nothing may follow a request: the peer has gone (or misbehaves).
                    drop = true;
                } else {
                    // Asks for no more than the current part still lacks: with 30 of 100 body
                    // bytes in, want is 70. A body larger than the buffer takes several turns, 200
                    // KiB at least four.
                    std::size_t want = c.bHeader ? WIRE_REQUEST_HEADER_SIZE + c.request.cbData - c.strIn.size()
                                                 : WIRE_REQUEST_HEADER_SIZE - c.strIn.size();
                    ssize_t got = ::recv(c.fd, buffer.data(), std::min(want, buffer.size()), 0);
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                        drop = true;
                    } else if (got > 0) {
                        c.strIn.append(buffer.data(), static_cast<std::size_t>(got));
                        if (!c.bHeader && c.strIn.size() == WIRE_REQUEST_HEADER_SIZE) {
                            if (!DecodeRequestHeader(reinterpret_cast<const unsigned char*>(c.strIn.data()), c.request))
                                drop = true;
                            else
                                c.bHeader = true;
                        }
                        // Checked right after the header too, so a request without data is handled
                        // in the same turn and does not wait for bytes that will not come.
                        if (!drop && c.bHeader && c.strIn.size() == WIRE_REQUEST_HEADER_SIZE + c.request.cbData)
                            handle(it->first, c);
                    }
                }
            } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
                drop = true;
            }
            // A false flush means written out or peer gone, and either way the connection is
            // closed.
            if (!drop && (revents & POLLOUT) && !c.strOut.empty() && !c.bDone)
                drop = !flush(c);
            if (drop || c.bDone)
                close(it);
        }

        if ((fds[1].revents & POLLIN) && connections.size() < MAX_CONNECTIONS) {
            for (;;) {
                int fd = ::accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                if (!IsPeerSameUser(fd) || connections.size() >= MAX_CONNECTIONS) {
                    ::close(fd);
                    continue;
                }
                tagCONNECTION c;
                c.fd = fd;
                // Set once at accept for the whole request, so sending a byte now and then does
                // not extend it.
                c.tDeadline = Clock::now() + std::chrono::milliseconds(REQUEST_TIMEOUT_MS);
                connections.emplace(nextId++, std::move(c));
                if (connections.size() >= MAX_CONNECTIONS)
                    break;
            }
        }
    }
    // Replies already made still reach their senders when the socket takes
    // them at once.
    for (auto& [id, c] : connections) {
        if (!c.strOut.empty())
            flush(c);
        ::close(c.fd);
    }
}

} // namespace win::internal
