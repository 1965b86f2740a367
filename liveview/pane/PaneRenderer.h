#pragma once

// What a video pane shows, drawn into a private back buffer of the pane's
// size (at most 1024 x 768, as the pane's drawing surface always was) that
// the pane copies to the screen in one go: the logo, the live picture or the
// video-loss face, the caption (red while the pane records), the switching
// icon and the selection frame.
//
// Pictures may arrive on the network library's thread (multi-site mode)
// while the window thread paints: every field is stored and every drawing
// done inside the drawing lock, and the pane copies the back buffer out
// under the same lock. A picture is scaled once, straight into the back
// buffer in the screen's pixel format, so painting is a plain copy; the
// caption is rendered again only when its text or colour changes.

#include "WinTypes.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QPainter;

enum { FACE_LOGO = 0, FACE_PICTURE = 1, FACE_VIDEOLOSS = 2 };
enum {
    CAPTION_PANE = 1,
    CAPTION_CAMERA = 2,
    CAPTION_NAME = 4,
    CAPTION_SITE = 8,
    CAPTION_TIME = 16,
    CAPTION_OVERLAY = 32, // only passed to the network library
};

inline constexpr int BACK_BUFFER_WIDTH = 1024;
inline constexpr int BACK_BUFFER_HEIGHT = 768;
// The largest picture a pane takes: 720 x 576, three bytes a pixel.
inline constexpr int PANE_PICTURE_BYTES = 720 * 576 * 3;

// What a snapshot takes from the pane.
struct tagPANESNAPSHOT {
    int nFace = FACE_LOGO;
    int nWidth = 0;
    int nHeight = 0;
    std::vector<win::BYTE> picture;
    win::SYSTEMTIME time{};
    int nCamera = 0;
    std::string strCaption;
};

class CPaneRenderer {
public:
    CPaneRenderer();

    // Stores what came (site name, time and camera name only when given; an
    // absent camera name empties it) and the face from the kind: 0 or -1
    // logo; 1 with a picture the picture (copied); 1 without one, and 2,
    // video loss. Then draws.
    void Update(const QSize& size, bool selected, bool recording, int switching, int kind, int pane,
                const char* siteName, const win::SYSTEMTIME* time, const char* cameraName, int camera,
                const win::BYTE* picture, int width, int height);
    // The same for a picture (kind 1) in a buffer of PANE_PICTURE_BYTES that
    // the renderer takes instead of copying: `picture` gets the renderer's
    // previous buffer back, of the same size.
    void UpdateExchange(const QSize& size, bool selected, bool recording, int switching, int pane,
                        const char* siteName, const win::SYSTEMTIME* time, const char* cameraName, int camera,
                        std::unique_ptr<win::BYTE[]>& picture, int width, int height);
    // Draws the current face into the back buffer.
    int Draw(const QSize& size, bool selected, bool recording, int switching);
    // Copies the drawing (the back buffer's top-left, black beyond it) to the
    // painter's origin.
    void Blit(QPainter& painter, const QSize& size);

    bool LoadLogo(const char* path);
    // A word over the logo face telling why no picture comes ("LOGIN FAIL");
    // empty shows the logo alone.
    void SetStatusWord(const std::string& word);
    std::string StatusWord() const;
    // A word in the middle of every face telling that the pane's recording
    // was lost ("DISK FULL"); empty shows none.
    void SetRecordNote(const std::string& word);
    std::string RecordNote() const;
    void SetCaptionBits(int bits);
    int CaptionBits() const;
    int Face() const;
    void SetPane(int pane);

    tagPANESNAPSHOT Snapshot() const;
    // Counts pictures drawn (for the benchmark's painted-frame count).
    std::uint32_t PictureSerial() const;

    // The caption, in the order pane, site, camera, name, time; a name with
    // ';' at an index above 0 goes to the two extra lines instead (they keep
    // their text until another such name comes). Pure.
    static std::string BuildCaption(int bits, int face, int pane, const char* siteName, int camera,
                                    const char* cameraName, const win::SYSTEMTIME* time, std::string& extra1,
                                    std::string& extra2);

    // The two 12 x 13 switching icons: 147 cycling on, 148 paused.
    static const QImage& SwitchingIcon(int id);

private:
    // Stores the fields Update stores; under the drawing lock.
    void StoreFields(int pane, const char* siteName, const win::SYSTEMTIME* time, const char* cameraName,
                     int camera);
    static bool PictureFits(int width, int height);
    static std::size_t PictureBytes(int width, int height);
    // The picture now held in m_pPicture: its size, and the face shows it.
    void NotePicture(int width, int height);
    void DrawLocked(const QSize& size, bool selected, bool recording, int switching);
    // The stored picture scaled (nearest pixel) over w x h, into the back
    // buffer's top-left.
    void ScalePicture(int w, int h);
    // The caption's lines, outlined, as a transparent picture; rendered when
    // the texts or the colour changed since the last time.
    const QImage& CaptionImage(bool red);

    mutable std::recursive_mutex m_drawMutex;
    QImage m_back; // RGB32, the pane's size up to 1024 x 768
    std::vector<int> m_vColumns; // source byte offset of each back-buffer column
    int m_nColumnsFor[2] = {0, 0}; // the picture width and pane width m_vColumns is for
    QImage m_caption;
    std::string m_strCaptionDrawn; // what m_caption shows: the three lines and the colour
    bool m_bCaptionRed = false;
    QImage m_logo;
    std::string m_strStatus;
    std::string m_strRecordNote;
    std::unique_ptr<win::BYTE[]> m_pPicture; // PANE_PICTURE_BYTES once a picture came
    std::size_t m_nPictureBytes = 0;         // of the picture shown
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFace = FACE_LOGO;
    int m_nBits = 1;
    std::string m_strCaption;
    std::string m_strExtra1;
    std::string m_strExtra2;
    char m_szSite[20] = {};
    char m_szCamera[48] = {};
    int m_nPane = 0;
    win::SYSTEMTIME m_time{};
    bool m_bTime = false;
    int m_nCamera = 0;
    std::uint32_t m_uSerial = 0;
};
