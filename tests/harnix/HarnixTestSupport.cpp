#include "HarnixTestSupport.h"

#include "SettingUtility.h"
#include "TempRoot.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace harnixtest {

CProgramFolder::CProgramFolder(const std::vector<std::string>& programs)
    : m_strPath(testsupport::Root() + "/bin"), m_strOldCwd(fs::current_path().string())
{
    fs::create_directories(m_strPath);
    for (const std::string& program : programs)
        fs::copy_file(OSTREL_FAKE_COMPANION, m_strPath + "/" + program, fs::copy_options::overwrite_existing);
    SetModulePathForTesting((m_strPath + "/harnix").c_str());
}

CProgramFolder::~CProgramFolder()
{
    SetModulePathForTesting(nullptr);
    std::error_code ec;
    fs::current_path(m_strOldCwd, ec);
}

void CProgramFolder::Remove(const std::string& program) const
{
    fs::remove(m_strPath + "/" + program);
}

std::vector<std::vector<std::string>> StartsOf(const std::string& program)
{
    std::vector<std::vector<std::string>> starts;
    const fs::path folder = fs::path(testsupport::Root()) / "started";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return starts;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(program + ".", 0) != 0 || name.ends_with(".part") || name == program + ".closed")
            continue;
        std::ifstream in(entry.path());
        std::vector<std::string> args;
        std::string line;
        while (std::getline(in, line))
            args.push_back(line);
        starts.push_back(args);
    }
    return starts;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace harnixtest
