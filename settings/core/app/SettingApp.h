#pragma once

// The settings program's application object. Its InitInstance is the whole
// life of the process: command line, single instance, environment checks,
// skin, administrator check, login, then one main window or a single page run
// modally. It is also where the process-wide values live that every window
// and page reads and writes directly (theApp.m_nStartMode and the rest).
//
// Start modes: 0 manual (no command line), 1 started by the recorder main
// program ("1"), 2 remote (/R /G /T /S /P /H), 3 embedded (/M, with /H).
//
// The remote-setup worker reads the change flags and writes the remote
// camera count while windows are open, so those three are atomic.

#include "WinTypes.h"

#include <atomic>
#include <memory>
#include <string>

class CSettingStore;
class CSplashScreenEx;
class QThread;
class QWidget;

inline constexpr int START_MODE_MANUAL = 0;
inline constexpr int START_MODE_RECORDER = 1;
inline constexpr int START_MODE_REMOTE = 2;
inline constexpr int START_MODE_EMBEDDED = 3;

class CSettingApp {
public:
    CSettingApp();
    ~CSettingApp();
    CSettingApp(const CSettingApp&) = delete;
    CSettingApp& operator=(const CSettingApp&) = delete;

    // The start-up sequence; always FALSE (the process ends when it returns).
    win::BOOL InitInstance(const char* commandLine);

    // What the process holds until it ends (the single-instance mutex, the
    // splash), given back before the program's static objects go away.
    void ExitInstance();

    // Fills the mode, texts, ports and window handle from the text after the
    // program name. Always 1.
    int ParseCommandLine(const char* commandLine);
    // TRUE when this is the only instance; a refused instance that was given
    // /H tells that window with WM_SETUP_NOTIFY (0).
    win::BOOL CheckSingleInstance();
    // TRUE when a top-level window with exactly this title exists.
    win::BOOL IsWindowPresent(const char* title);
    // Binds this process (hwnd 0) or the process owning the window to the
    // processors of the mask; 0 when that fails or the process is unknown.
    win::BOOL SetAffinity(win::HWND hwnd, win::DWORD_PTR mask);
    // The splash window: "splash.bmp" of the current folder, else the
    // program's own picture. HideSplash closes it.
    void ShowSplash();
    void HideSplash();
    CSplashScreenEx* GetSplash() const { return m_pSplash.get(); }
    // 1 when the skin loaded; 0 after showing skin text 589.
    int LoadSkin();
    // 1 when the user running the program is an administrator of this computer.
    int IsAdministrator();
    // Converts `count` UTF-16 units to the ANSI code page into `out` (at most
    // outSize bytes with a terminator); with a null buffer it measures the
    // whole zero-terminated text. The bytes without the terminator, or -1 when
    // the text cannot be converted or does not fit.
    int WideToAnsi(char* out, int outSize, const char16_t* wide, int count);
    // 1 to go on, 0 to end the program. Runs the login dialog in mode 0.
    int Login();
    // Opens what the skin asks for and returns when it closes.
    void RunMainWindow();
    // Copies the settings file's values from a store whose file is set.
    void CopySettings(CSettingStore& store);
    // m_strUserFilePath = the Windows folder and "user.tmp".
    void SetUserFilePath();
    // Dispatches the calling thread's events for that long.
    void PumpMessages(win::DWORD milliseconds);
    // TRUE as soon as the thread has ended (a null thread has), dispatching
    // events while waiting; after the time, whether it has ended.
    win::BOOL WaitForThread(QThread* thread, win::DWORD milliseconds);

    int m_nLoginTries = 0;
    int m_nStartMode = START_MODE_MANUAL;
    std::string m_strSiteAddress;
    std::string m_strUser;
    std::string m_strPassword;  // never logged or shown
    std::atomic<win::BOOL> m_bSettingsChanged{win::FALSE};
    std::atomic<win::BOOL> m_bUsersChanged{win::FALSE};
    win::HWND m_hNotifyWnd = 0;
    int m_nPort4 = 3003;
    int m_nPort2 = 3001;
    int m_nPort1 = 3000;
    int m_nPort3 = 8800;
    std::string m_strSettingsFile = "cressikcam.dat";
    int m_nVideoSort = 0;
    int m_nChannelCount = 0;
    int m_nBoardType = 0;
    int m_nSensorCount = 0;
    int m_nRelayCount = 0;
    int m_nOverlayMode = 0;
    std::string m_strSettingsPath;
    std::string m_strUserFilePath;
    std::atomic<int> m_nRemoteChannels{0};
    int m_bLoginOk = 0;
    int m_nFramedLayout = 0;
    int m_nCameraSection = 0;
    int m_bAllUsers = 0;
    int m_nCmsUse = 0;
    char m_szVersionType[48] = {};
    int m_nOverlayUpdate = 0;

    // The window or page that runs as the program's main window.
    QWidget* m_pMainWnd = nullptr;

    static constexpr const char* kAppName = "Harnix";
    static constexpr int kTextMax = 254;
    static constexpr int kNumberMax = 9;

private:
    win::HANDLE m_hInstanceMutex = 0;
    std::unique_ptr<CSplashScreenEx> m_pSplash;
};

extern CSettingApp theApp;
