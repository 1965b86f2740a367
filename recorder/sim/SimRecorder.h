#pragma once

// What all sessions of the simulated recorder share: its configuration and
// recordings, its user list (replaced by a user-file upload), the relay
// states and picture values it echoes, and the log lines it prints.

#include "RecordingIndex.h"
#include "SimConfig.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

class CSimRecorder {
public:
    CSimRecorder(CSimConfig config, const CRecordingIndex& index);

    const CSimConfig& Config() const { return m_config; }
    const CRecordingIndex& Index() const { return m_index; }

    // Prints one line to standard output for the tests that watch; never a password.
    void Print(const std::string& line);

    std::optional<tagSIMUSER> FindUser(const std::string& strName) const;
    // The user file of this recorder's size (16 or 32 channels).
    std::string BuildUserFile() const;
    // Replaces the user list from an uploaded user file; false when malformed.
    bool TakeUserFile(std::string_view bytes);
    bool Has16Channels() const { return m_config.nCameraCount <= 16; }

    // The settings file in the recorder's Windows folder (a native path).
    std::string SettingsPath() const;

    RelayStates GetRelays();
    RelayStates SetRelay(int nRelay, int nState);
    _tagCOLORHEADER GetColor(int nCamera);
    _tagCOLORHEADER SetColor(int nCamera, const _tagCOLORHEADER& color);

    // Each drop-fault connection counts once.
    bool TakeDrop();

    // A session slot for a log-in: false while the recorder holds its
    // configured number of sessions (it then refuses the log-in).
    bool TakeSession();
    void ReleaseSession();

private:
    // The current user list: the registry's when the recorder keeps its
    // users there (read afresh, so edits on the recorder count at once),
    // else the configured one as uploads left it.
    std::vector<tagSIMUSER> Users() const;
    bool StoreUsers(std::vector<tagSIMUSER> users);
    bool RegistryAllUsers() const;

    CSimConfig m_config;
    const CRecordingIndex& m_index;
    mutable std::mutex m_mutex;
    std::vector<tagSIMUSER> m_users;
    RelayStates m_relays{};
    std::array<_tagCOLORHEADER, NET_CAMERA_COUNT> m_colors{};
    int m_nDrops = 0;
    int m_nSessions = 0;
    std::mutex m_printMutex;
};
