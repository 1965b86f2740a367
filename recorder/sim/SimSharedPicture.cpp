/*
 * Publishes a synthetic picture of each camera in use, over and over, from a thread of its own.
 * Start opens the writer before the thread begins, and Stop joins the thread before closing the
 * writer, so Run does not meet a closed one. Between rounds Run sleeps on a condition variable
 * that Stop can cut short.
 */
#include "SimSharedPicture.h"

#include "ClipGenerator.h"

#include <chrono>
#include <cstdio>

CSimSharedPicture::CSimSharedPicture(const CSimConfig& config) : m_config(config) {}

CSimSharedPicture::~CSimSharedPicture() { Stop(); }

bool CSimSharedPicture::Start(const std::string& dataRoot)
{
    if (!m_writer.Open(dataRoot))
        return false;
    m_bStop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CSimSharedPicture::Stop()
{
    {
        // The flag changes under the mutex so that the wake-up cannot fall between Run's test of
        // it and its sleep.
        std::lock_guard guard(m_mutex);
        m_bStop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_writer.Close();
}

void CSimSharedPicture::Run()
{
    // Whole milliseconds: 15 frames a second give 66. nFps must not be 0.
    const auto period = std::chrono::milliseconds(1000 / m_config.shared.nFps);
    for (int frame = 0;; ++frame) {
        for (int c = 0; c < NET_CAMERA_COUNT; ++c)
            if (m_config.CameraInUse(c))
                PublishCamera(c, frame);
        std::unique_lock lock(m_mutex);
        if (m_cv.wait_for(lock, period, [this] { return m_bStop; }))
            return;
    }
}

// 24-bit grey pictures from the synthetic clip pictures' brightness, time
// stamp included, bottom-up unless the rows are to go top-down.
void CSimSharedPicture::PublishCamera(int camera, int frame)
{
    const tagSIMSHARED& shared = m_config.shared;
    const auto& cam = m_config.cameras[static_cast<std::size_t>(camera)];
    const win::DWORD bit = 1u << camera;
    tagSHAREDIMAGEINFO info{};
    info.nCamera = camera;
    info.nFormat = shared.bTopDown ? 2 : 0;
    if (shared.dwState1 & bit) {
        info.nState = 1;
        m_writer.Publish(info, nullptr, 0);
        return;
    }
    const int width = cam.nWidth;
    const int height = cam.nHeight;
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%02d %06d", camera + 1, frame);
    const std::vector<win::BYTE> i420 = CClipGenerator::MakePicture(width, height, frame, stamp);
    m_picture.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // Bottom-up puts the top line last: with 4 rows, y 0 goes to row 3.
        const int row = shared.bTopDown ? y : height - 1 - y;
        std::uint8_t* out = m_picture.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 3;
        const win::BYTE* luma = i420.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x)
            out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = luma[x];
    }
    info.nWidth = width;
    // A negative height marks rows stored top-down.
    info.nHeight = shared.bTopDown ? -height : height;
    info.nSize = static_cast<std::int32_t>(m_picture.size());
    // The size faults alter only the announced size; the picture is passed on in full. With both
    // bits set, the oversize wins.
    if (shared.dwSizeZero & bit)
        info.nSize = 0;
    if (shared.dwOversize & bit)
        info.nSize = QUELLAN_SLOT_BYTES + 4096;
    m_writer.Publish(info, m_picture.data(), m_picture.size());
}
