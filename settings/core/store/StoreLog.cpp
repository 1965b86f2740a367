/*
 * Hands each message to the installed sink, or to standard error when there is none; one mutex
 * guards the sink that both functions share.
 */
#include "StoreLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace storelog {

namespace {

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Sink& CurrentSink()
{
    static Sink sink;
    return sink;
}

} // namespace

void Report(std::string_view message)
{
    // The sink is copied under the lock and called after its release, so it may itself call Report
    // or SetSink without deadlock.
    Sink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = CurrentSink();
    }
    if (sink) {
        sink(message);
        return;
    }
    std::string line = "settings store: ";
    line.append(message);
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

Sink SetSink(Sink sink)
{
    std::lock_guard lock(SinkMutex());
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

} // namespace storelog
