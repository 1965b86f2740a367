/*
 * Converts list positions, board types and colours to the values held in camera records, and
 * copies settings between those records. The functions keep no state: they work on their arguments
 * and on two constant tables, one of picture sizes and one of schedule colours. Changing a picture
 * size takes two calls, PictureSizeGroup to choose the target cameras and ApplyPictureSize to
 * write the value to them. ApplyToAll instead spreads one section of a single camera's record over
 * the others.
 */
#include "CameraPageRules.h"

#include "StoreText.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace camerarules {

std::string FrameRateText(int index)
{
    if (index >= 0 && index <= 8)
        return "0." + std::to_string(index + 1);
    if (index >= 9 && index <= 38)
        return std::to_string(index - 8);
    if (index == 39)
        return "MAX";
    return {};
}

// Uses the same index bands as FrameRateText, so both must change together: index 13, shown as
// "5", gives 50 tenths. Zero marks an index off the list.
int FrameRateValue(int index)
{
    if (index >= 0 && index <= 8)
        return index + 1;
    if (index >= 9 && index <= 38)
        return (index - 8) * 10;
    if (index == 39)
        return kFrameRateMax;
    return 0;
}

int FrameRateIndex(int value)
{
    // Must come before the division, which would turn 990 into 107, past the last index 39.
    if (value == kFrameRateMax)
        return 39;
    if (value > 9)
        return value / 10 + 8;
    return value - 1;
}

namespace {

// A size alone does not identify a row: 704 by 480 occurs with modes 4, 1 and 2, so it is the row
// index that counts.
constexpr std::array<tagPICTURESIZE, kPictureSizeCount> kSizes{{
    {320, 240, 0}, {352, 288, 1}, {640, 240, 2}, {704, 288, 3}, {640, 480, 4}, {704, 576, 5},
    {352, 240, 0}, {352, 288, 1}, {704, 240, 2}, {704, 288, 3}, {704, 480, 4}, {704, 576, 5},
    {352, 240, 0}, {352, 288, 0}, {704, 480, 1}, {704, 576, 1}, {704, 240, 2}, {704, 288, 2},
    {704, 240, 1}, {704, 288, 1}, {704, 480, 2}, {704, 576, 2}, {352, 240, 0}, {352, 288, 0},
    {704, 240, 1}, {704, 288, 1}, {704, 480, 2}, {704, 576, 2},
}};

// Cameras numbered from 1 whose number is congruent to the current one's
// modulo `step` (a remainder 0 counts as `step`).
std::vector<int> EveryNth(int step, int channelCount, int current)
{
    std::vector<int> out;
    const int number = current + 1;
    int first = number % step;
    // Without this, camera number 8 with step 4 would start at 0 and yield index -1; it starts at
    // 4 and yields 3, 7, 11 and so on.
    if (first == 0)
        first = step;
    for (int m = first; m <= channelCount; m += step)
        out.push_back(m - 1);
    return out;
}

void CopyEvent(std::optional<tagEVENTACTION>& to, const std::optional<tagEVENTACTION>& from)
{
    to = from;  // value types: every sub-record is copied, absent ones dropped
}

} // namespace

const tagPICTURESIZE* PictureSize(int index)
{
    if (index < 0 || index >= kPictureSizeCount)
        return nullptr;
    return &kSizes[static_cast<std::size_t>(index)];
}

bool BoardTakesPictureSize(int boardType, int boardSubType)
{
    // Accepts exactly the boards for which PictureSizeGroup sets bStored, so the two sets of
    // conditions must change together.
    return boardType == 2 || boardType == 3 || (boardType == 4 && (boardSubType == 0 || boardSubType == 1));
}

tagSIZEGROUP PictureSizeGroup(int boardType, int boardSubType, int videoSort, int channelCount, int current,
                              int value)
{
    tagSIZEGROUP group;
    if (channelCount < 0)
        channelCount = 0;
    if (channelCount > MAX_CAMERA)
        channelCount = MAX_CAMERA;
    if (boardType == 4 && boardSubType == 0) {
        group.bStored = true;
        for (int i = 0; i < channelCount; ++i)
            group.cameras.push_back(i);
    } else if (boardType == 4 && boardSubType == 1) {
        group.bStored = true;
        // With eight channels, index 5 starts at 1 and collects 1, 3, 5 and 7.
        for (int i = current % 2; i < channelCount; i += 2)
            group.cameras.push_back(i);
    } else if (boardType == 2) {
        group.bStored = true;
        group.cameras = EveryNth(4, channelCount, current);
    } else if (boardType == 3) {
        group.bStored = true;
        // ApplyToAll refuses to copy these same two values on board type 3, so the pairs must stay
        // in step.
        group.bZeroAllFirst = (videoSort == 0 && value == 2) || (videoSort == 1 && value == 3);
        group.cameras = EveryNth(8, channelCount, current);
    }
    return group;
}

void ApplyPictureSize(tagCAMERASETUP* cameras, const tagSIZEGROUP& group, int value)
{
    if (!cameras || !group.bStored)
        return;
    // The reset must run before the group is written, or it would wipe the new value. It touches
    // MAX_CAMERA records, so the array must be that long whatever the channel count.
    if (group.bZeroAllFirst)
        for (int i = 0; i < MAX_CAMERA; ++i)
            cameras[i].nImageResolution = 0;
    for (int i : group.cameras)
        if (i >= 0 && i < MAX_CAMERA)
            cameras[i].nImageResolution = value;
}

void ApplyToAll(int section, int startMode, int videoSort, int boardType, tagCAMERASETUP* cameras,
                tagPTZSETUP* ptz, int count, int current)
{
    if (!cameras || current < 0 || current >= MAX_CAMERA)
        return;
    if (count > MAX_CAMERA)
        count = MAX_CAMERA;
    const tagCAMERASETUP source = cameras[current];  // a snapshot: the current camera is a target too
    // Without a PTZ array an empty record stands in; it is never written, because the copy below
    // tests ptz again.
    const tagPTZSETUP sourcePtz = ptz ? ptz[current] : tagPTZSETUP{};
    const bool local = startMode == 0 || startMode == 1;
    for (int i = 0; i < count; ++i) {
        tagCAMERASETUP& to = cameras[i];
        if (section == 1) {
            if (i != 0 && local)
                to.nUse = source.nUse;
            to.nPictureMode = source.nPictureMode;
            to.nSaveSpeedCtrl = source.nSaveSpeedCtrl;
            to.nNormalSaveFrame = source.nNormalSaveFrame;
            to.nEventSaveFrame = source.nEventSaveFrame;
            to.nStoreImageOnly = source.nStoreImageOnly;
            to.nStoreImageOnlyTv = source.nStoreImageOnlyTv;
            to.nStoreImageOnlyNetwork = source.nStoreImageOnlyNetwork;
            to.nUseSound = source.nUseSound;
            to.nPreSave = source.nPreSave;
            to.nPostSave = source.nPostSave;
            to.nLossEvent = source.nLossEvent;
            if (local)
                to.nCompressRate = source.nCompressRate;
            // A size passes only between two cameras of type 0; otherwise the target keeps its
            // own.
            if (source.nType == 0 && to.nType == 0) {
                const int v = source.nImageResolution;
                bool copy = true;
                if (boardType == 3) {
                    if (videoSort == 0)
                        copy = v != 2;
                    else if (videoSort == 1)
                        copy = v != 3;
                    else
                        copy = false;
                }
                if (copy)
                    to.nImageResolution = v;
            }
            CopyEvent(to.pLossAction, source.pLossAction);
        } else if (section == 2) {
            std::memcpy(to.nSchedule, source.nSchedule, sizeof(to.nSchedule));
            std::memcpy(to.nNotify, source.nNotify, sizeof(to.nNotify));
        } else if (section == 3) {
            if (local) {
                to.nBright = source.nBright;
                to.nContrast = source.nContrast;
                to.nHue = source.nHue;
                to.nSaturationU = source.nSaturationU;
                to.nSaturationV = source.nSaturationV;
            }
            // Start mode 3 takes the motion values and the PTZ record but not the colour values
            // above.
            if (local || startMode == 3) {
                to.nMdValue = source.nMdValue;
                to.nMdPercent = source.nMdPercent;
                if (ptz)
                    ptz[i] = sourcePtz;
            }
            CopyEvent(to.pMotionAction, source.pMotionAction);
        }
    }
}

std::string ChangeLogText(const std::string& user, const tagCAMERASETUP& camera, const tagPTZSETUP& ptz,
                          bool mailUsed, const std::string (&kindNames)[6])
{
    auto ox = [](bool on) { return on ? std::string("O, ") : std::string("X, "); };
    std::string text = user + ", ";
    text += ox(camera.nStoreImageOnlyNetwork != 0);
    text += ox(camera.nLossEvent != 0);

    // One flag per kind, with slot 0 unused, lists a kind once and in numeric order however often
    // the schedule holds it.
    bool present[7] = {};
    for (const auto& day : camera.nSchedule)
        for (int v : day)
            if (v >= 1 && v <= 6)
                present[v] = true;
    std::string kinds;
    for (int k = 1; k <= 6; ++k)
        if (present[k])
            kinds += kindNames[k - 1] + " /";
    // Each name brought its own " /", so names A and B give "A /B /" and the cut leaves "A /B".
    if (kinds.size() > 3)
        kinds.resize(kinds.size() - 2);
    text += kinds + ", ";

    const auto& motion = camera.pMotionAction;
    text += ox(camera.nMotionEvent != 0);
    text += ox(motion && motion->pGeneral && (motion->pGeneral->nAction & 32) != 0);
    text += ox(motion && motion->pRelay.has_value());
    text += ox(motion && motion->pMail.has_value() && mailUsed);
    text += ox(motion && motion->pSound.has_value());
    text += ox(ptz.nUse != 0);
    text += std::to_string(camera.nContrast);
    // Cutting comes last, so an overlong text loses its final fields first.
    return std::string(storetext::CutAtCharBoundary(text, kLogTextRoom - 1));
}

namespace {

// The position is the schedule value. Colours 1 to 6 must stay distinct, because ScheduleValue
// finds a value by its colour.
constexpr std::array<win::COLORREF, 7> kScheduleColours{
    kScheduleGrey,
    win::RGB(0, 255, 0),
    win::RGB(255, 255, 0),
    win::RGB(0, 128, 128),
    win::RGB(255, 255, 255),
    win::RGB(255, 0, 255),
    win::RGB(255, 128, 128),
};

} // namespace

std::optional<win::COLORREF> ScheduleColour(int value)
{
    if (value < 0 || value > 6)
        return std::nullopt;
    return kScheduleColours[static_cast<std::size_t>(value)];
}

std::optional<int> ScheduleValue(win::COLORREF colour)
{
    for (int v = 1; v <= 6; ++v)
        if (kScheduleColours[static_cast<std::size_t>(v)] == colour)
            return v;
    return std::nullopt;
}

win::COLORREF SchedulePaintColour(int k)
{
    // Index k paints value k + 1, since grey is not offered: 0 gives green, 5 the last entry. A k
    // out of range also falls back to green.
    if (k < 0 || k > 5)
        return kScheduleColours[1];
    return kScheduleColours[static_cast<std::size_t>(k + 1)];
}

std::optional<int> NotifyValue(win::COLORREF colour)
{
    if (colour == kGreen)
        return 1;
    // White is a real value 0, so callers must test whether a result is present rather than
    // whether it is non-zero.
    if (colour == kWhite)
        return 0;
    return std::nullopt;
}

std::string CutCameraName(const std::string& text, bool* cut)
{
    const std::string_view kept = storetext::CutAtCharBoundary(text, kNameLimit);
    if (cut)
        *cut = kept.size() != text.size();
    return std::string(kept);
}

} // namespace camerarules
