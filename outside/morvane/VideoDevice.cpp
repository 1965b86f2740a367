/*
 * Turns a camera's address into a device path and reads BGR pictures from that device through
 * libv4l2. Next opens the device on demand and closes it after a hard read error, so a later call
 * starts again from the open. The size agreed in Open, not the one asked for, fixes the buffer and
 * the dimensions handed out.
 */
#include "VideoDevice.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string VideoDevicePath(const char* address, std::size_t size)
{
    if (!address || size == 0)
        return {};
    // strnlen stops at size, so length == size means the field holds no NUL, and the address is
    // refused instead of being read past its end.
    const std::size_t length = strnlen(address, size);
    if (length == 0 || length == size || address[0] != '/')
        return {};
    const std::string path(address, length);
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F)
            return {};
    return path;
}

// A resolution missing from the table keeps 640 x 480; value 3, for instance, asks for 176 x 144.
CVideoDevice::CVideoDevice(std::string path, int resolution) : m_strPath(std::move(path)), m_nWidth(640), m_nHeight(480)
{
    for (const tagVIDEOSIZE& s : kVideoDeviceSizes)
        if (s.nValue == resolution) {
            m_nWidth = s.nWidth;
            m_nHeight = s.nHeight;
        }
}

CVideoDevice::~CVideoDevice() { Close(); }

void CVideoDevice::Close()
{
    if (m_nFd >= 0)
        v4l2_close(m_nFd);
    m_nFd = -1;
}

bool CVideoDevice::Open()
{
    // Only a character device: a camera plugged in later is found at a later try.
    struct stat st {};
    if (m_strPath.empty() || ::stat(m_strPath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // O_NONBLOCK lets a read without a ready picture return EAGAIN instead of holding up the
    // caller.
    m_nFd = v4l2_open(m_strPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_nFd < 0)
        return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<__u32>(m_nWidth);
    format.fmt.pix.height = static_cast<__u32>(m_nHeight);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // The device may answer with a size of its own: taken when it fits the
    // pictures the page can show.
    if (v4l2_ioctl(m_nFd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 ||
        format.fmt.pix.width == 0 || format.fmt.pix.height == 0 || format.fmt.pix.width > 720 ||
        format.fmt.pix.height > 576) {
        Close();
        return false;
    }
    // Kept apart from m_nWidth and m_nHeight, so a reopen asks for the configured size again.
    m_nFormatWidth = static_cast<int>(format.fmt.pix.width);
    m_nFormatHeight = static_cast<int>(format.fmt.pix.height);
    return true;
}

CVideoDevice::EResult CVideoDevice::Next(std::vector<std::uint8_t>& bgr, int& width, int& height)
{
    if (m_nFd < 0 && !Open())
        return EResult::Failed;
    const std::size_t bytes = static_cast<std::size_t>(m_nFormatWidth) * static_cast<std::size_t>(m_nFormatHeight) * 3u;
    bgr.resize(bytes);
    const ssize_t got = v4l2_read(m_nFd, bgr.data(), bytes);
    if (got < 0) {
        // No picture yet, or an interrupted call: the device stays open.
        if (errno == EAGAIN || errno == EINTR)
            return EResult::Nothing;
        Close();
        return EResult::Failed;
    }
    if (static_cast<std::size_t>(got) != bytes)
        return EResult::Nothing;  // a short picture is dropped
    width = m_nFormatWidth;
    // The negative height marks top-down rows.
    height = -m_nFormatHeight;
    return EResult::Picture;
}
