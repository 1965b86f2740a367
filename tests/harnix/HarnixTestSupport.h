#pragma once

// Helpers of the settings program's tests: a program folder of its own with
// fake companion programs in it, the reports those fakes write, and waits
// with deadlines.

#include <functional>
#include <string>
#include <vector>

namespace harnixtest {

// Makes <root>/bin with copies of the fake companion under the given names
// ("gorlan", "backup", "osk" ...) and lets the settings code believe it runs
// as <root>/bin/harnix. Returns the folder. Undone by ~CProgramFolder.
class CProgramFolder {
public:
    explicit CProgramFolder(const std::vector<std::string>& programs);
    ~CProgramFolder();
    CProgramFolder(const CProgramFolder&) = delete;
    CProgramFolder& operator=(const CProgramFolder&) = delete;

    const std::string& Path() const { return m_strPath; }
    void Remove(const std::string& program) const;

private:
    std::string m_strPath;
    std::string m_strOldCwd;
};

// One report per start of a fake program of that name: its arguments.
std::vector<std::vector<std::string>> StartsOf(const std::string& program);

// Polls the condition (dispatching events) until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace harnixtest
