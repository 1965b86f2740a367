/*
 * Puts together the command lines of the search client, the journal viewer and the setup programs,
 * and starts them through ShellExecuteA. Program paths begin at one folder held in a
 * function-local static, so an override reaches each launch. The two launches that carry a
 * password wipe their parameter string once the start call has returned.
 */
#include "window/Launches.h"

#include "Paths.h"
#include "Process.h"

#include <malloc.h>

#include <cstdio>
#include <string_view>

namespace {

// Stops after N bytes, so a field filled to its last byte without a terminator still gives a
// bounded string.
template <std::size_t N>
std::string Field(const char (&field)[N])
{
    std::size_t n = 0;
    while (n < N && field[n])
        ++n;
    return std::string(field, n);
}

bool Start(const std::string& file, const std::string& parameters, const char* directory)
{
    const win::HINSTANCE result =
        win::ShellExecuteA(0, "open", file.c_str(), parameters.c_str(), directory, win::SW_SHOWNORMAL);
    // ShellExecute reports success as a value above 32; lower values are error codes.
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

// Wipes a command line that held a password.
void Wipe(std::string& text)
{
    // Volatile writes cannot be dropped as dead stores just before the string is freed.
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
}

std::string& FolderOverride()
{
    static std::string folder;
    return folder;
}

} // namespace

std::string ProgramFolder()
{
    return FolderOverride().empty() ? win::ModuleDirectory() : FolderOverride();
}

void SetProgramFolderForTesting(const std::string& folder) { FolderOverride() = folder; }

bool LaunchSearchClient(win::HWND owner, const SiteRecord& site)
{
    std::string parameters = "/r" + Field(site.resolvedAddress) + " /h" + std::to_string(owner) + " /p" +
                             std::to_string(site.Port1) + " /a" + Field(site.siteUser) + " /b" +
                             Field(site.sitePassword);
    const bool started = Start(ProgramFolder() + "/" + SEARCH_CLIENT_PROGRAM, parameters, nullptr);
    Wipe(parameters);
    return started;
}

bool LaunchJournalViewer(const char* logFolder, const std::string& journalFile)
{
    return Start(ProgramFolder() + "/" + JOURNAL_VIEWER_PROGRAM, "/d" + std::string(logFolder ? logFolder : "") + " /f" + journalFile, nullptr);
}

bool SetupProgramFor(int boardType, std::string& folder, std::string& program)
{
    static const char kLetters[] = "cmlaxd";
    if (boardType < 0 || boardType > 5)
        return false;
    // Type 0 gives Setup_c/Selvan_c.exe and type 3 gives Setup_a/Selvan_a.exe; the range check
    // above must match the number of letters.
    const char letter = kLetters[boardType];
    folder = ProgramFolder() + "/Setup_" + letter;
    program = folder + "/Selvan_" + letter + ".exe";
    return true;
}

int LaunchSetupProgram(const SiteRecord& site, int boardType)
{
    std::string folder, program;
    if (!SetupProgramFor(boardType, folder, program))
        return 0;
    // Here /p carries Port4, while the search client's /p carries Port1.
    std::string parameters = "/r" + Field(site.resolvedAddress) + " /a" + Field(site.siteUser) + " /b" +
                             Field(site.sitePassword) + " /G" + std::to_string(site.Port1) + " /T" +
                             std::to_string(site.Port2) + " /S" + std::to_string(site.Port3) + " /p" +
                             std::to_string(site.Port4);
    const bool started = Start(program, parameters, folder.c_str());
    Wipe(parameters);
    if (!started)
        return 0;
    // Asks the C library to hand free heap pages back to the system.
    malloc_trim(0);
    return 1;
}
