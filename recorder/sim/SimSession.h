#pragma once

// One connection to the simulated recorder: the log-in by challenge and
// response, then the requests of one library site until the link ends.

#include "SimLive.h"
#include "SimOutput.h"
#include "SimRecorder.h"
#include "SimSearch.h"
#include "wire/LoginCrypto.h"

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class CSimSession {
public:
    CSimSession(CSimRecorder& recorder, int fd);
    ~CSimSession();
    CSimSession(const CSimSession&) = delete;
    CSimSession& operator=(const CSimSession&) = delete;

    void Start();
    // Ends the session from outside (the recorder stops).
    void Shutdown();
    bool Finished() const { return m_bFinished; }
    // Still logging in: no answer to the log-in has been sent yet.
    bool Pending() const { return m_bPending; }

private:
    void Run();
    bool LogIn();
    void FloodStatus(int nCount);
    void ServeIpServer(const felvorn::tagMSGHELLO& hello);
    bool Handle(const felvorn::tagWIREHEADER& header, const std::vector<win::BYTE>& payload);
    bool HasRight(int nRight) const;
    void SetupGet(win::DWORD dwRequest, win::BYTE byKind);
    void SetupPut(win::DWORD dwRequest, const felvorn::tagMSGSEALED& msg);
    // A search request that the library waits for: refused (ACK 0) while no
    // search session runs. False for a payload that does not decode.
    template <typename T>
    bool SearchRequest(win::DWORD dwRequest, const std::vector<win::BYTE>& payload,
                       void (CSimSearch::*handle)(win::DWORD, const T&))
    {
        T msg;
        if (!felvorn::Decode(payload, msg))
            return false;
        if (!m_pSearch)
            return m_output.Ack(dwRequest, 0);
        (m_pSearch.get()->*handle)(dwRequest, msg);
        return true;
    }
    // A search request without an answer: dropped while no search session runs.
    template <typename T>
    bool SearchNotice(const std::vector<win::BYTE>& payload, void (CSimSearch::*handle)(const T&))
    {
        T msg;
        if (!felvorn::Decode(payload, msg))
            return false;
        if (m_pSearch)
            (m_pSearch.get()->*handle)(msg);
        return true;
    }
    // The live session, started by the first request that needs it.
    CSimLive& Live();
    bool SendTools(int nCode, win::BYTE byCamera, std::span<const win::BYTE> data);

    CSimRecorder& m_recorder;
    const CSimConfig& m_config;
    std::shared_ptr<felvorn::CTcpSocket> m_pSocket;
    CSimOutput m_output;
    tagSIMUSER m_user;
    std::optional<felvorn::CSealer> m_sealer;
    std::unique_ptr<CSimSearch> m_pSearch;
    std::unique_ptr<CSimLive> m_pLive;
    bool m_bSetupPermitted = false;
    bool m_bSetupOpen = false;
    std::size_t m_nSpeakBytes = 0;
    // Set while the session holds one of the recorder's session slots.
    std::optional<std::string> m_strSessionUser;
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bPending{true};
    std::thread m_thread;
};
