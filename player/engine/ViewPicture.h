#pragma once

// The picture side of the player view: one clip record in, a picture on the
// screen out. The record's codec byte picks the decoder (the MPEG-4 codec
// library for codecs 5, 6 and 7, the field decoder Umbrek for codec 8), its
// resolution code gives the size, the picture is decoded into the decode
// buffer, copied to the display buffer, the record's text is drawn over the
// copy, and the window is asked to repaint. The window's paint (Draw)
// stretches the display buffer over the view and writes the caption line.
//
// DecodeFrame runs on whichever thread steps through the clip (the window
// thread for single steps, the playback thread otherwise); Draw runs on the
// window thread. The display buffer, its header, the present flag and the
// caption are shared between them under one lock.

#include "Umbrek.h"
#include "Wexmor.h"
#include "ZulvaneDll.h"
#include "clip/ClipFormat.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QPainter;
class QRect;

// Where the decoders and the text overlay come from; tests put watchers in.
struct tagPICTUREPARTS {
    std::function<std::unique_ptr<CZulvaneDll>()> fnMakeMpeg4;
    std::function<std::unique_ptr<CUmbrek>()> fnMakeField;
    std::unique_ptr<CWexmor> pOverlay;
};

class CViewPicture {
public:
    // Each buffer holds the largest picture with room to spare.
    static constexpr win::DWORD PICTURE_BUFFER_SIZE = 1658880;

    // DecodeFrame results.
    static constexpr int DECODE_PICTURE = 1;
    static constexpr int DECODE_NONE = 0;
    static constexpr int DECODE_UNSUPPORTED = -1;

    explicit CViewPicture(tagPICTUREPARTS parts = {});
    ~CViewPicture();
    CViewPicture(const CViewPicture&) = delete;
    CViewPicture& operator=(const CViewPicture&) = delete;

    // Called after a new picture reached the display buffer (the view
    // repaints without erasing). Runs on the decoding thread.
    void SetRepaintHandler(std::function<void()> handler) { m_fnRepaint = std::move(handler); }
    // The window the overlay library is told about.
    void SetWindow(win::HWND hWnd) { m_hWnd = hWnd; }

    // Decodes one record: 1 a picture was decoded, 0 none (a sound record, or
    // the decoder gave none), -1 the video codec is not supported. With show
    // false the picture is decoded (later predicted frames build on it) but
    // not shown; a reference key frame (kind 2) is never shown. pTextHead and
    // pText may be null.
    int DecodeFrame(const tagSAVEPARAM& header, const win::BYTE* pPayload, const tagTEXT_HEADER* pTextHead,
                    const char* pText, bool bShow);

    // The decoders are made anew for the next frame (a clip was opened
    // through the Open dialog).
    void ForgetStream() { m_nLastCodec = -1; }

    // "%04d-%02d-%02d %02d:%02d:%02d  %03d"
    static std::string FormatFrameTime(const win::SYSTEMTIME& time);
    // The caption line "CAM =%d  %s": camera (channel + 1) and frame time.
    void SetCaption(int channel, const win::SYSTEMTIME& time);
    std::string GetCaption() const;

    // The view's paint: nothing before the first picture; otherwise the
    // picture stretched over the client area, then the caption, white with a
    // black shadow, at the top left.
    void Draw(QPainter& painter, const QRect& client) const;

    // The shown picture, rows top first; null before the first picture.
    QImage GetDisplayImage() const;

    bool IsPicturePresent() const;
    bool IsWide() const { return m_bWide.load(); }
    bool IsTopDown() const { return m_bTopDown; }
    // The decode buffer's current picture (changes only when a picture came
    // out) and the display buffer's.
    win::BITMAPINFOHEADER GetPictureHeader() const { return m_bihPicture; }
    win::BITMAPINFOHEADER GetDisplayHeader() const;
    const win::BYTE* GetDecodeBuffer() const { return m_vDecode.data(); }
    int GetLastCodec() const { return m_nLastCodec; }

private:
    bool DecodeMpeg4(const tagSAVEPARAM& header, const win::BYTE* pPayload, int width, int height);
    bool DecodeField(const tagSAVEPARAM& header, const win::BYTE* pPayload, int& width, int& height);
    void ShowPicture(const tagSAVEPARAM& header, const tagTEXT_HEADER* pTextHead, const char* pText);
    QImage DisplayImageLocked() const;

    tagPICTUREPARTS m_parts;
    std::function<void()> m_fnRepaint;
    win::HWND m_hWnd = 0;

    // Decoding side: the stepping thread only.
    std::vector<win::BYTE> m_vDecode;
    win::BITMAPINFOHEADER m_bihPicture{};
    bool m_bTopDown = false;
    std::unique_ptr<CZulvaneDll> m_pMpeg4;
    int m_nMpeg4Mode = 0;
    std::unique_ptr<CUmbrek> m_pField;
    int m_nLastCodec = -1;
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
    std::unique_ptr<CWexmor> m_pOverlay;
    std::atomic<bool> m_bWide{false};

    // Shared with the paint.
    mutable std::mutex m_displayMutex;
    std::vector<win::BYTE> m_vDisplay;
    win::BITMAPINFOHEADER m_bihDisplay{};
    bool m_bPicturePresent = false;
    std::string m_strCaption;
};
