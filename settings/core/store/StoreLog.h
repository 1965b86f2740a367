#pragma once

// Where the settings store reports what it cannot do without failing its
// callers: values a save could not write, values that cannot be stored in
// their scrambled form. Reports name the file, section and key, never a
// value. They go to standard error unless a sink is installed (the program
// may route them to its own log; tests catch them).

#include <functional>
#include <string_view>

namespace storelog {

using Sink = std::function<void(std::string_view)>;

void Report(std::string_view message);

// Installs a sink (an empty one restores standard error); returns the
// previous sink.
Sink SetSink(Sink sink);

} // namespace storelog
