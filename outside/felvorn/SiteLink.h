#pragma once

// One site of a library object: its TCP connection to the recorder, the
// connection thread that logs in, reads, answers waiting requests and
// reconnects, and the delivery threads that decode and run the site's
// callbacks: one per lane of cameras for live pictures, and one for the
// ordered line that carries everything else (see DeliveryLanes.h).

#include "BufferPool.h"
#include "DeliveryLanes.h"
#include "NetCore.h"
#include "PictureDecoder.h"
#include "SoundDecoder.h"
#include "SpeakCapture.h"
#include "Wexmor.h"
#include "wire/LoginCrypto.h"
#include "wire/TcpSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct tagSITECONFIG {
    std::string strName;
    std::string strAddress;
    std::string strUser;
    std::string strPassword;
    int nMethod = 0;
    int nPort = 3000;
};

class CSiteLink : public std::enable_shared_from_this<CSiteLink> {
public:
    CSiteLink(int nSite, tagSITECONFIG config, std::shared_ptr<CNetCore> pCore);
    ~CSiteLink();
    CSiteLink(const CSiteLink&) = delete;
    CSiteLink& operator=(const CSiteLink&) = delete;

    // Lanes of live cameras a site delivers on, side by side.
    static int LaneCount();

    void Start();
    // Stopping is two steps so that a library can stop all its sites at once
    // and wait for running callbacks in between.
    void SignalStop();
    void Join();

    int Site() const { return m_nSite; }

    // ---- Sessions ----
    void StartSearch();
    void StopSearch();
    // Re-reads which cameras have started channels and tells the recorder.
    void LiveChanged();
    void SetSearchOverlay(bool bOn);
    void SetLiveTimeOut(bool bOn, int nTenths);

    // ---- Requests ----
    // Sends without waiting; false when the link is not up.
    bool Send(felvorn::EMsg type, std::span<const win::BYTE> payload);
    template <typename T>
    bool SendMsg(felvorn::EMsg type, const T& msg)
    {
        felvorn::CWireWriter writer;
        felvorn::Encode(writer, msg);
        return Send(type, writer.Data());
    }
    // Sends and waits for the recorder's answer; 0 when the link is not up,
    // fails or the answer does not come in time.
    int Request(felvorn::EMsg type, std::span<const win::BYTE> payload, int nTimeoutMs,
                std::vector<win::BYTE>* pExtra = nullptr);
    template <typename T>
    int RequestMsg(felvorn::EMsg type, const T& msg, int nTimeoutMs = 3000)
    {
        felvorn::CWireWriter writer;
        felvorn::Encode(writer, msg);
        return Request(type, writer.Data(), nTimeoutMs);
    }

    // Settings kept across reconnections.
    int SetStreamSpeed(int nRateStep, int nSizeStep);
    int SetCameraMask(const CameraOnOffMask& mask);
    // Modes 2 and 3 also start the microphone; 0 when it cannot be opened.
    int SetSoundMode(int nCamera, int nMode, int nBufferFactor);

    // ---- Setup ----
    int StartSetup(const char* pszUser, const char* pszPassword);
    int CheckSetupLogin(const char* pszUser, const char* pszPassword);
    int RequestSetupData(int nKind, const char* pszPath);
    void StopSetup();

    // ---- What the recorder told at log-in ----
    int BoardType() const;
    int NetworkVersion() const;
    int Authority(int nRight) const;
    const char* CameraName(int nCamera) const;
    bool IsUp() const { return m_bUp; }
    std::string ConfigAddress() const;

    // The position of the text hit being (or last) delivered.
    void PosPointer(int* pIndex, char* pszPosition) const;

private:
    enum class EItem { Status, Message, ResetDecoders };
    struct tagDELIVERY {
        EItem kind = EItem::Status;
        felvorn::EStream stream = felvorn::EStream::Link;
        int nCode = 0;
        int nCamera = -1;
        felvorn::EMsg type = felvorn::EMsg::Ping;
        std::vector<win::BYTE> payload;
        // A search picture is decoded as it is read, beside the callbacks
        // of the one before it: then bDecoded, and picture holds it when
        // bPicture.
        bool bDecoded = false;
        bool bPicture = false;
        int nWidth = 0;
        int nHeight = 0;
        std::vector<win::BYTE> picture;
    };
    using PictureDecoders = std::map<int, std::unique_ptr<CPictureDecoder>>;
    struct tagPENDING {
        bool bDone = false;
        int nResult = 0;
        std::vector<win::BYTE> extra;
    };
    enum class ELogin { Ok, Refused, Failed };

    // Connection thread
    void RunLink();
    bool WantedLocked() const;
    bool ResolveAddress(std::string& host, int& port);
    ELogin LogIn(felvorn::CTcpSocket& socket, felvorn::tagMSGWELCOME& welcome, felvorn::LoginBlock& key);
    void OnUp(const felvorn::tagMSGWELCOME& welcome, const felvorn::LoginBlock& key);
    void ReadLoop();
    bool Handle(const felvorn::tagWIREHEADER& header, std::vector<win::BYTE>& payload);
    void OnSetupFile(std::span<const win::BYTE> payload);
    void OnDown(bool bWasUp);
    void ReportToSessions(int nCode, bool bSiteLost);
    void WaitStopFor(std::chrono::milliseconds delay);

    // What a delivery thread keeps from one item to the next: the decoders
    // of the streams its line carries, and one picture they all decode into
    // (a picture lives only for its callbacks; one buffer keeps the memory a
    // line writes small, whatever the number of cameras).
    struct tagLINESTATE {
        PictureDecoders mapPictures;
        std::vector<win::BYTE> picture;
        std::map<int, std::unique_ptr<CSoundDecoder>> mapSounds;
        // The picture with the recorder's text drawn in, for clients that
        // asked for the overlay.
        std::vector<win::BYTE> vOverlaid;
        std::unique_ptr<CWexmor> pOverlay;
    };

    // Delivery threads
    void RunDelivery(int nLane);
    int LaneOf(const tagDELIVERY& item) const;
    void Enqueue(tagDELIVERY item);
    void EnqueueStatus(felvorn::EStream stream, int nCode, int nCamera = -1);
    void Deliver(tagDELIVERY& item, tagLINESTATE& state);
    void DeliverStatus(felvorn::EStream stream, int nCode, int nCamera);
    void DeliverFrame(const felvorn::tagMSGFRAME& frame, const tagDELIVERY& item, tagLINESTATE& state);
    // Decodes the frame with its stream's decoder (made for it when missing
    // or of another kind); true when a picture the clients have room for
    // came out. `bHandedOn`: the picture is delivered by another thread.
    static bool DecodePicture(PictureDecoders& decoders, const felvorn::tagMSGFRAME& frame,
                              std::vector<win::BYTE>& picture, int& width, int& height, bool bHandedOn);
    void DeliverSound(const felvorn::tagMSGSOUND& sound, tagLINESTATE& state);
    void DeliverMessage(const tagDELIVERY& item, tagLINESTATE& state);
    template <typename F>
    void Call(F&& call)
    {
        if (!m_pCore->Enter())
            return;
        call();
        m_pCore->Leave();
    }
    // Call as the gate of CallGeneralProcs and its kin.
    auto Gate()
    {
        return [this](auto&& call) { Call(call); };
    }

    const int m_nSite;
    const std::shared_ptr<CNetCore> m_pCore;

    mutable std::mutex m_mutex;
    std::condition_variable m_cvLink;    // the connection thread waits for work
    std::condition_variable m_cvPending; // requesters wait for answers
    tagSITECONFIG m_config;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bUp{false};
    std::shared_ptr<felvorn::CTcpSocket> m_pSocket;
    std::optional<felvorn::CSealer> m_sealer;
    std::map<win::DWORD, tagPENDING> m_mapPending;
    win::DWORD m_dwNextRequest = 1;
    std::chrono::steady_clock::time_point m_tpLastSent;
    std::chrono::steady_clock::time_point m_tpLastReceived;

    // Sessions
    bool m_bSearch = false;
    win::DWORD m_dwLiveCameras = 0;  // cameras with started channels
    win::DWORD m_dwLiveSent = 0;     // cameras the recorder was asked to send
    win::DWORD m_dwSoundCameras = 0; // cameras with a sound mode on
    bool m_bSetupWanted = false;
    bool m_bSetupPermitted = false;
    bool m_bCheckPending = false;
    bool m_bRefused = false;       // log-in refused: wait for a new session start
    bool m_bFailureReported = false;
    bool m_bLiveTimeOut = false;
    int m_nLiveTimeOutTenths = 0;
    std::optional<felvorn::tagMSGSTREAMSPEED> m_speed;
    std::optional<CameraOnOffMask> m_mask;
    std::string m_strSetupPath[2];
    bool m_bSetupFileFailed = false;

    // Log-in results (kept after the link goes down)
    int m_nBoardType = -1;
    int m_nNetworkVersion = 0;
    bool m_bHaveRights = false;
    std::array<win::BYTE, felvorn::WIRE_RIGHT_COUNT> m_byRights{};
    std::array<std::shared_ptr<const std::string>, NET_CAMERA_COUNT> m_names;
    std::vector<std::shared_ptr<const std::string>> m_vOldNames; // handed out pointers stay valid

    // Delivery
    CDeliveryLanes<tagDELIVERY> m_lanes;
    // One per lane, the ordered line's last; each touched only by its line's
    // thread, or by the ordered line's while every lane waits for it.
    std::vector<tagLINESTATE> m_vLineStates;
    win::DWORD m_dwLiveNeedKey = 0; // cameras whose live frames wait for a key frame after a drop (connection thread)
    bool m_bLiveStalled = false;    // the callbacks kept the live queue full past kLiveStall (connection thread)
    PictureDecoders m_mapSearchDecoders; // the search streams' decoders (connection thread)
    // Buffers already delivered, for the next ones: a buffer used again is
    // neither cleared nor fresh memory (page faults, a heap grown and given
    // back), and is not allocated by the connection thread for a delivery
    // thread to free. Search pictures, and every message read.
    CBufferPool m_picturePool{8 * NET_MAX_PICTURE_BYTES};
    CBufferPool m_payloadPool{4u << 20};
    std::atomic<bool> m_bSearchOverlay{false};
    static const win::BYTE* WithText(tagLINESTATE& state, const win::BYTE* picture, int length, int width,
                                     int height, const tagTEXT_HEADER& head, const std::string& text);
    mutable std::mutex m_posMutex;
    int m_nPosIndex = 0;
    std::string m_strPos;

    std::mutex m_speakMutex;
    std::unique_ptr<CSpeakCapture> m_pSpeak; // the microphone, while a camera is spoken to
    int m_nSpeakCamera = -1;

    std::thread m_linkThread;
    std::mutex m_threadsMutex;
    std::thread m_orderedThread;
    std::vector<std::thread> m_vLaneThreads; // started with a lane's first item
    std::atomic<std::uint32_t> m_uLanesStarted{0};
};
