#pragma once

// The text-capture page's frame without its widgets: which section is shown,
// what is committed when a section is left, the page's flags, and the OK and
// Apply sequence with the capture program's restart and the recorder's
// notice. The page gives it the steps as hooks; tests give it recorders.

#include "WinTypes.h"

#include <functional>
#include <string>

inline constexpr win::UINT WM_TEXTDEVICE_CHANGED = 8876;

// The page's sections, as their radio buttons number them.
enum ETextSection {
    TEXT_SECTION_DEVICES = 1,
    TEXT_SECTION_PARSING = 2,
    TEXT_SECTION_DATABASE = 3,
    TEXT_SECTION_ITEMSEARCH = 4,
    TEXT_SECTION_SOURCES = 5,
    TEXT_SECTION_XML = 6,
};

// What leaving a section commits.
enum class ECommit { None, Devices, ItemSearch, Source, Xml };

// The commit of leaving `leaving` for `entering` (both 1..6). Every section
// left for another commits its own values: the device lists (1), the
// item-search list (4), the loaded source (5) and the XML values (6).
ECommit CommitOnSwitch(int leaving, int entering);

struct tagTEXTCAPTUREHOOKS {
    std::function<void()> fnSaveDevices;
    std::function<void(int device)> fnStoreItemSearch;
    std::function<void()> fnStoreSource;      // commit the loaded source entry
    std::function<void()> fnReselectSource;   // commit it and load it again
    std::function<void(int device)> fnStoreXmlSettings;
    std::function<void()> fnStoreParsingOrder;
    std::function<void()> fnWriteTables;      // the three registry tables
};

class CTextCaptureController {
public:
    static constexpr const char* kCaptureTitle = "Pembrik";
    static constexpr const char* kCaptureProgram = "Pembrik.exe";
    static constexpr const char* kRecorderTitle = "DVR";
    static constexpr win::DWORD kRestartWaitMs = 1000;

    explicit CTextCaptureController(tagTEXTCAPTUREHOOKS hooks);

    // Commits what leaving the current section for `entering` commits, then
    // makes `entering` current. Returns the commit made.
    ECommit SwitchSection(int entering);
    // OK (ok = true) or Apply: every step but closing the page.
    void Confirm(bool ok);

    int GetSection() const { return m_nSection; }
    int GetCurrentDevice() const { return m_nCurrentDevice; }
    void SetCurrentDevice(int device) { m_nCurrentDevice = device; }
    // Set when a serial or network source is committed; never cleared.
    void SetRestart() { m_bRestart = true; }
    bool GetRestart() const { return m_bRestart; }
    // Set when the sources section is entered; never cleared.
    void SetSourcesVisited() { m_bSourcesVisited = true; }
    bool GetSourcesVisited() const { return m_bSourcesVisited; }
    // Section 6 shows a device's values.
    void SetXmlLoaded(int device)
    {
        m_bXmlLoaded = true;
        m_nXmlDevice = device;
    }
    bool GetXmlLoaded() const { return m_bXmlLoaded; }
    // The program folder the capture program is started from.
    void SetProgramFolder(std::string folder) { m_strProgramFolder = std::move(folder); }

    // The capture program's restart: close its window, wait, start it again
    // from the program folder when the file is there. FALSE when no window
    // was found.
    win::BOOL RestartCaptureProgram();

private:
    static void Run(const std::function<void()>& hook)
    {
        if (hook)
            hook();
    }

    tagTEXTCAPTUREHOOKS m_hooks;
    int m_nSection = TEXT_SECTION_DEVICES;
    int m_nCurrentDevice = -1;
    bool m_bRestart = false;
    bool m_bSourcesVisited = false;
    bool m_bXmlLoaded = false;
    int m_nXmlDevice = 0;
    std::string m_strProgramFolder;
};
