/*
 * Decides what is committed when the user moves between the sections of the text-capture page, and
 * runs the steps behind OK and Apply. The work itself is done by hooks; an empty hook is skipped,
 * so a caller may supply just some of them. SwitchSection commits the section being left before it
 * changes m_nSection, and Confirm uses that field, with the flags set by the page, to choose its
 * steps.
 */
#include "TextCaptureController.h"

#include "Process.h"
#include "System.h"
#include "Windows.h"

ECommit CommitOnSwitch(int leaving, int entering)
{
    if (leaving == entering)
        return ECommit::None;
    switch (leaving) {
    case TEXT_SECTION_DEVICES: return ECommit::Devices;
    case TEXT_SECTION_ITEMSEARCH: return ECommit::ItemSearch;
    case TEXT_SECTION_SOURCES: return ECommit::Source;
    case TEXT_SECTION_XML: return ECommit::Xml;
    default: return ECommit::None;
    }
}

CTextCaptureController::CTextCaptureController(tagTEXTCAPTUREHOOKS hooks) : m_hooks(std::move(hooks)) {}

ECommit CTextCaptureController::SwitchSection(int entering)
{
    const ECommit commit = CommitOnSwitch(m_nSection, entering);
    switch (commit) {
    case ECommit::Devices: Run(m_hooks.fnSaveDevices); break;
    case ECommit::ItemSearch:
        if (m_hooks.fnStoreItemSearch)
            m_hooks.fnStoreItemSearch(m_nCurrentDevice);
        break;
    case ECommit::Source: Run(m_hooks.fnStoreSource); break;
    case ECommit::Xml:
        if (m_hooks.fnStoreXmlSettings)
            m_hooks.fnStoreXmlSettings(m_nCurrentDevice);
        break;
    case ECommit::None: break;
    }
    m_nSection = entering;
    return commit;
}

win::BOOL CTextCaptureController::RestartCaptureProgram()
{
    const win::HWND window = win::FindWindowA(nullptr, kCaptureTitle);
    if (!window)
        return win::FALSE;
    // SendMessageA returns once the window has handled the close; the wait after it gives the
    // process time to end before a second one starts.
    win::SendMessageA(window, win::WM_CLOSE, 0, 0);
    win::Sleep(kRestartWaitMs);
    // From the program folder, never the current one, and without a shell.
    const std::string path = m_strProgramFolder + "/" + kCaptureProgram;
    std::string program;
    if (win::FindProgram(path.c_str(), program) == 0)
        win::WinExec(("\"" + path + "\"").c_str(), win::SW_SHOW);
    return win::TRUE;
}

void CTextCaptureController::Confirm(bool ok)
{
    Run(m_hooks.fnSaveDevices);
    if (m_bXmlLoaded && m_hooks.fnStoreXmlSettings)
        m_hooks.fnStoreXmlSettings(m_nXmlDevice);
    Run(m_hooks.fnWriteTables);
    if (m_bSourcesVisited) {
        // The loaded source reaches the tables here, so they are written a second time, ahead of
        // the restart and the notice.
        Run(ok ? m_hooks.fnReselectSource : m_hooks.fnStoreSource);
        Run(m_hooks.fnWriteTables);
        if (m_bRestart)
            RestartCaptureProgram();
        if (const win::HWND recorder = win::FindWindowA(nullptr, kRecorderTitle))
            win::SendMessageA(recorder, WM_TEXTDEVICE_CHANGED, 0, 0);
    }
    if (m_nSection == TEXT_SECTION_ITEMSEARCH && m_hooks.fnStoreItemSearch)
        m_hooks.fnStoreItemSearch(m_nCurrentDevice);
    Run(m_hooks.fnStoreParsingOrder);
}
