#pragma once

// The camera page's rules that need no window: the frame-rate list, the
// picture-size table and which cameras share a picture size on each board,
// the copy of one camera's settings to all, the change-log text and the
// schedule colours. The page calls these; the tests drive them by tables.

#include "CameraSetup.h"
#include "WinTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace camerarules {

// ---- Frame rates (tenths of a frame per second) --------------------------
inline constexpr int kFrameRateItems = 40;
inline constexpr int kFrameRateMax = 990;  // "MAX"
// "0.1" .. "0.9", "1" .. "30", "MAX".
std::string FrameRateText(int index);
int FrameRateValue(int index);
// The item shown for a stored value. A value off the list shows another item
// (25 shows "2"): the stored value stays until the user picks one. Values
// below 1 give -1 (no item).
int FrameRateIndex(int value);

// ---- Picture sizes ------------------------------------------------------
struct tagPICTURESIZE {
    int nWidth;
    int nHeight;
    int nMode;
};
inline constexpr int kPictureSizeCount = 28;
// Row `index` of the table; null outside 0..27.
const tagPICTURESIZE* PictureSize(int index);

// Which cameras a board camera's picture size goes to. Board type 4 with
// sub-type 0 shares one size among all cameras, with sub-type 1 among the
// cameras of the same parity; type 2 among the cameras four apart, type 3
// among those eight apart (after resetting every camera when the value is
// the video standard's widest size). Other boards store nothing.
struct tagSIZEGROUP {
    bool bStored = false;            // false: the board type stores nothing
    bool bZeroAllFirst = false;      // type 3: every camera's size = 0 first
    std::vector<int> cameras;        // 0-based
};
tagSIZEGROUP PictureSizeGroup(int boardType, int boardSubType, int videoSort, int channelCount, int current,
                              int value);
// Carries the group out on the records ("Image_Resolution").
void ApplyPictureSize(tagCAMERASETUP* cameras, const tagSIZEGROUP& group, int value);
// Whether a web camera's picture size is accepted under this board type.
bool BoardTakesPictureSize(int boardType, int boardSubType);

// ---- Apply to all ---------------------------------------------------------
// Copies the settings of `section` (1 recording, 2 schedules, 3 picture) of
// camera `current` into cameras 0 .. count-1, as the start mode allows.
void ApplyToAll(int section, int startMode, int videoSort, int boardType, tagCAMERASETUP* cameras,
                tagPTZSETUP* ptz, int count, int current);

// ---- Change log ------------------------------------------------------------
inline constexpr std::size_t kLogTextRoom = 300;  // with its NUL
// The text of one camera's change-log record (at most 299 bytes, cut at a
// character boundary). kindNames are the names of the recording kinds 1..6.
std::string ChangeLogText(const std::string& user, const tagCAMERASETUP& camera, const tagPTZSETUP& ptz,
                          bool mailUsed, const std::string (&kindNames)[6]);

// ---- Schedules -------------------------------------------------------------
inline constexpr win::COLORREF kScheduleGrey = win::RGB(219, 219, 219);
inline constexpr win::COLORREF kGreen = win::RGB(0, 255, 0);
inline constexpr win::COLORREF kWhite = win::RGB(255, 255, 255);
// The colour of recording-schedule value 0..6; none outside the table.
std::optional<win::COLORREF> ScheduleColour(int value);
// The value of a recording-schedule colour 1..6; none for grey and others.
std::optional<int> ScheduleValue(win::COLORREF colour);
// The paint colour of paint button 5081 + k (k = 0..5).
win::COLORREF SchedulePaintColour(int k);
// Notification grid: green 1, white 0, none for other colours.
std::optional<int> NotifyValue(win::COLORREF colour);
inline win::COLORREF NotifyColour(int value) { return value ? kGreen : kWhite; }

// ---- Names ---------------------------------------------------------------
inline constexpr std::size_t kNameLimit = 48;
// The stored camera name: at most 48 bytes, cut at a character boundary;
// `cut` tells whether anything was dropped.
std::string CutCameraName(const std::string& text, bool* cut);
// The compression value an edit text gives: clamp tells "90" must be shown.
inline constexpr int kCompressMax = 90;

} // namespace camerarules
