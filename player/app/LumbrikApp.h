#pragma once

// The clip player's application: one player at a time (the mutex "Avoid
// Second Lumbrik"), the main frame with its view and panel, and the clip of
// the command line.

#include "MainFrame.h"
#include "WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class CLumbrikApp {
public:
    static constexpr const char MUTEX_NAME[] = "Avoid Second Lumbrik";
    static constexpr const char MSG_PROGRAM_ERROR[] = "Program Error";
    static constexpr const char MSG_RUNNING[] = "program is running.";

    CLumbrikApp();
    ~CLumbrikApp();
    CLumbrikApp(const CLumbrikApp&) = delete;
    CLumbrikApp& operator=(const CLumbrikApp&) = delete;

    // Starts the player: args are the program's arguments (args[0] the
    // program) after the toolkit took its own. False when the program is to
    // end at once (another player runs, or the window cannot be made); the
    // user has been told why.
    bool InitInstance(const std::vector<std::string>& args,
                      std::vector<std::string> skinFolders = {}, tagENGINEPARTS parts = {});

    CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
    // Stops playback and closes the frame's window for good.
    void ExitInstance();

private:
    win::HANDLE m_hMutex = 0;
    std::unique_ptr<CMainFrame> m_pFrame;
};
