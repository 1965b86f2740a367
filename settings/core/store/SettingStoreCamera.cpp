// The camera family of the settings store: section "Camera%d" with the
// camera's PTZ keys, its camera source ("CameraEx%d"), its holidays and its
// motion, video-loss and camera-move event actions.

#include "SettingStore.h"

#include "Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace win;

namespace {

// Fills one camera's records from its sections of the settings file and writes them back. A load
// creates the camera and PTZ blocks, reads the plain values, then hands the camera source, the
// event actions and the holidays to their own loaders, several of which depend on a flag read just
// before. A save runs the same parts inside one outer scope, so the nested saves reach the file
// together with the camera's own values or not at all. Counts from file or record are limited to
// the room of their arrays before they drive a loop.
constexpr int kMaxPreSave = 10;
// A count of mask areas above 50 is a value from before the record had 30
// areas and reads as 5, as it always has; mask rectangles likewise above 6.
constexpr int kOldMaskAreaLimit = 50;
constexpr int kOldMaskCountValue = 5;
// The parts of a holiday text that a holiday can hold: a date shorter than
// 11 characters, hours shorter than 49.
constexpr std::size_t kHolidayDateLimit = 11;
// 24 one-digit hours with 23 commas make 47 characters, which is within this limit.
constexpr std::size_t kHolidayHoursLimit = 49;

const char* const kSchedule24 = "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1";
const char* const kNotify24 = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

bool IsCamera(int camera)
{
    return camera >= 0 && camera < MAX_CAMERA;
}

std::string Section(const char* format, int number)
{
    char section[32];
    std::snprintf(section, sizeof(section), format, number);
    return section;
}

std::string Key(const char* format, int number)
{
    char key[32];
    std::snprintf(key, sizeof(key), format, number);
    return key;
}

// "%d,%d,%d,%d" into a rectangle; numbers the text lacks keep their values.
void ParseRect(const std::string& text, RECT& rect)
{
    // Starting from the rectangle's present edges is what keeps them when the text is short:
    // "10,20" changes left and top only.
    int values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    ScanIntList(text.c_str(), values, 4);
    rect = {values[0], values[1], values[2], values[3]};
}

std::string FormatRect(const RECT& rect)
{
    const int values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return FormatIntList(values, 4);
}

} // namespace

void CSettingStore::LoadCamera(int camera)
{
    // Both blocks are made before the index is checked, so they exist afterwards even for a camera
    // out of range.
    tagCAMERASETUP* cameras = CreateCameraBlock();
    tagPTZSETUP* ptzBlock = CreatePtzBlock();
    if (!IsCamera(camera))
        return;
    tagCAMERASETUP& c = cameras[camera];
    tagPTZSETUP& ptz = ptzBlock[camera];
    // Sections count from 1: camera 0 reads Camera1, camera 31 reads Camera32.
    const std::string name = Section("Camera%d", camera + 1);
    const char* sec = name.c_str();
    auto readInt = [&](const char* key, int defaultValue) { return ReadInt(sec, key, defaultValue, m_strFile); };

    // 1
    c.nUse = readInt("USE", 0);
    c.nType = readInt("TYPE", 0);
    // The source record is made on first need and refilled in place by later loads. Type 0 leaves
    // an existing one alone here; the save is what drops it.
    if (c.nType != 0) {
        if (!c.pSource)
            c.pSource.emplace();
        LoadCameraEx(camera, &*c.pSource);
    }

    // 2
    c.nStoreImageOnly = readInt("StoreImageOnly", 0);
    c.nStoreImageOnlyTv = readInt("StoreImageOnlyTV", 0);
    c.nNetworkRecord = ReadInt("System", "RemoteNetUse", 0, m_strFile);
    c.nStoreImageOnlyNetwork = readInt("StoreImageOnlyNetwork", 0);
    // Combines the recorder-wide switch with the camera's own: the result is 1 only when
    // RemoteNetUse is non-zero and StoreImageOnlyNetwork is 0. With 1 and 1 it becomes 0. Being
    // derived, it is not written back by SaveCamera, which writes StoreImageOnlyNetwork instead.
    if (c.nNetworkRecord)
        c.nNetworkRecord = c.nStoreImageOnlyNetwork == 0 ? 1 : 0;
    // Limits the upper end only: 25 reads as 10, while a negative value passes unchanged.
    c.nPreSave = std::min(readInt("PreSave", 0), kMaxPreSave);
    c.nPostSave = readInt("PostSave", 1);
    c.nSaveSpeedCtrl = readInt("SaveSpeedCtrl", 0);
    c.nNormalSaveFrame = readInt("NormalSaveFrame", 10);
    c.nEventSaveFrame = readInt("EventSaveFrame", 990);
    c.nPreSkips = readInt("PreSkips", 0);
    c.nPictureMode = readInt("PICTUREMODE", 0);
    c.nCompressRate = readInt("COMPRESS_RATE", 60);
    c.nCompressBitrate = readInt("COMPRESS_BITRATE", -1);
    c.nCompressMaxBitrate = readInt("COMPRESS_MAXBITRATE", -1);
    c.nCompressMinBitrate = readInt("COMPRESS_MINBITRATE", -1);

    // 3
    ptz.nUse = readInt("PT_USE", 0);
    ptz.nPort = readInt("PT_PORT", 0);
    ptz.nId = readInt("PT_ID", 0);
    ptz.nNo = readInt("PT_NO", 0);
    ReadField(sec, "PT_NAME", "NO PANTILT", ptz.szName);
    // Only the first character counts. An empty value gives a NUL, as c_str() of an empty string
    // still has its terminator to read.
    ptz.cParity = ReadText(sec, "PT_PARITY", "n").c_str()[0];
    ptz.nSpeed = readInt("PT_SPEED", 9600);
    ptz.nDataBit = readInt("PT_DATABIT", 8);
    ptz.nStopBit = readInt("PT_STOPBIT", 1);
    ptz.nMode = readInt("PT_MODE", 0);

    // 4, 5
    c.nMdCompare = readInt("MD_Compare", 0);
    // The limited count is what keeps the MD_POS loop below inside mdAreas.
    c.nMdCount = std::clamp(readInt("MD_Count", 0), 0, MAX_MOTION_AREA);
    c.nMdValue = readInt("MD_Value", 10);
    c.nMdPercent = readInt("MD_Percent", 0);
    c.nCheckCheat = readInt("CheckCheat", 0);
    for (int n = 1; n <= c.nMdCount; ++n)
        ParseRect(ReadText(sec, Key("MD_POS%d", n).c_str(), ""), c.mdAreas[n - 1]);
    c.nImageResolution = readInt("Image_Resolution", 0);
    c.nWebResolution = readInt("Web_Resolution", 0);
    ScanIntList(ReadText(sec, "MD_Base", "352, 240").c_str(), c.nMdBase, 2);

    // 6
    int areas = readInt("MASK_RCount", 0);
    // This test must come before the clamp. A count of 51 turns into 5, whereas 50 is merely cut
    // to MAX_MASK_AREA; clamping first would hide the old values.
    if (areas > kOldMaskAreaLimit)
        areas = kOldMaskCountValue;
    c.nMaskAreaCount = std::clamp(areas, 0, MAX_MASK_AREA);
    for (int n = 1; n <= c.nMaskAreaCount; ++n)
        ParseRect(ReadText(sec, Key("MASK_POS%d", n).c_str(), ""), c.maskAreas[n - 1]);
    int rects = readInt("MASK_Count", 0);
    // Anything too large becomes 5 instead of the maximum, so 7 reads as 5 while 6 stays 6. Only
    // the lower end is left to limit afterwards, where a negative count becomes 0.
    if (rects > MAX_MASK_RECT)
        rects = kOldMaskCountValue;
    c.nMaskCount = std::max(rects, 0);
    for (int n = 1; n <= c.nMaskCount; ++n)
        ParseRect(ReadText(sec, Key("Mask_Rect_%d", n).c_str(), ""), c.maskRects[n - 1]);
    c.nMaskErase = readInt("Mask_Erase", 0);
    c.nMaskHeight = readInt("Mask_Height", 0);
    c.nMaskWidth = readInt("Mask_Width", 0);

    // 7
    if (!c.pMotionAction)
        c.pMotionAction.emplace();
    // The action records must exist before the loads below take their addresses, even when the
    // event is off.
    if (!c.pCameraMoveAction)
        c.pCameraMoveAction.emplace();
    c.nMotionEvent = readInt("Motion_Event", 0);
    // The flag goes along as the enabled argument, so a motion event that is off drops the
    // sub-records of the action instead of reading them. The camera-move action hangs on
    // nCheckCheat in the same way, which is why that key has to be read earlier.
    LoadEventAction(EVENT_KIND_MOTION, camera, &*c.pMotionAction, c.nMotionEvent);
    LoadEventAction(EVENT_KIND_CAMERA_MOVE, camera, &*c.pCameraMoveAction, c.nCheckCheat);

    // 8: hours a shorter recording list lacks stay on
    for (int day = 0; day < 7; ++day) {
        // The fill covers lists that are present but short: "0,0" switches off hours 0 and 1 and
        // leaves 2 to 23 on. A missing key gets the full default list instead. Day keys count from
        // 0, unlike the section numbers.
        std::fill(std::begin(c.nSchedule[day]), std::end(c.nSchedule[day]), 1);
        ScanIntList(ReadText(sec, Key("ScheduleDay%d", day).c_str(), kSchedule24).c_str(), c.nSchedule[day], 24);
        // No fill goes before this one, so hours a short notify list lacks keep what the block
        // held.
        ScanIntList(ReadText(sec, Key("NotifyDay%d", day).c_str(), kNotify24).c_str(), c.nNotify[day], 24);
    }

    // 9
    c.nBright = readInt("Bright", 110);
    c.nContrast = readInt("Contrast", 110);
    c.nHue = readInt("Hue", 94);
    c.nSaturationU = readInt("SaturationU", 127);
    c.nSaturationV = readInt("SaturationV", 127);
    c.nBrightOv = readInt("BrightOV", 127);
    c.nContrastOv = readInt("ContrastOV", 127);
    c.nHueOv = readInt("HueOV", 127);
    c.nSaturationOv = readInt("SaturationOV", 127);
    c.nUseSound = readInt("UseSound", -1);
    c.nDefaultBright = readInt("DBright", 110);
    c.nDefaultContrast = readInt("DContrast", 110);
    c.nDefaultHue = readInt("DHue", 94);
    c.nDefaultSaturation = readInt("DSaturation", 127);
    ReadField(sec, "CAMERA_NAME", "", c.szName);
    // Comes from the common System section, so each camera loaded gets the same value; SaveCamera
    // does not write it.
    c.nReserved = ReadInt("System", "Reserved", 0, m_strFile);

    // 10
    if (!c.pLossAction)
        c.pLossAction.emplace();
    // The loss flag has to be read before the action load that depends on it, as with motion
    // above.
    c.nLossEvent = readInt("Loss_Event", 0);
    LoadEventAction(EVENT_KIND_LOSS, camera, &*c.pLossAction, c.nLossEvent);
    c.nUsePriority = readInt("USE_PRIORITY", 0);
    c.nSelectFrame = readInt("SELECTFRAME", 8);

    // 11
    LoadHolidays(camera);
}

int CSettingStore::SaveCamera(int camera)
{
    if (!m_pCameras || !IsCamera(camera))
        return 0;
    // Outermost scope when a page saves one camera, inner when the page holds a scope over
    // several. The scopes opened by SaveCameraEx, SaveEventAction and SaveHolidays nest in this
    // one and write nothing by themselves.
    CSaveScope scope(*this, "SaveCamera");
    tagCAMERASETUP& c = m_pCameras[camera];
    const std::string name = Section("Camera%d", camera + 1);
    const char* sec = name.c_str();

    // 1
    WriteValue(sec, "USE", c.nUse);
    WriteValue(sec, "TYPE", c.nType);
    if (c.nType != 0) {
        if (c.pSource)
            SaveCameraEx(camera, &*c.pSource);
    } else {
        // Type 0 has no source, so the record in memory is released and pointers into it become
        // invalid. The CameraEx section in the file is left as it is.
        c.pSource.reset();
    }

    // 2
    WriteValue(sec, "StoreImageOnly", c.nStoreImageOnly);
    WriteValue(sec, "StoreImageOnlyTV", c.nStoreImageOnlyTv);
    WriteValue(sec, "StoreImageOnlyNetwork", c.nStoreImageOnlyNetwork);
    WriteValue(sec, "PreSave", c.nPreSave);
    WriteValue(sec, "PostSave", c.nPostSave);
    WriteValue(sec, "SaveSpeedCtrl", c.nSaveSpeedCtrl);
    // With any other control value the two frame keys keep their old content in the file, and a
    // later load brings that back rather than the record's numbers.
    if (c.nSaveSpeedCtrl == 1) {
        WriteValue(sec, "NormalSaveFrame", c.nNormalSaveFrame);
        WriteValue(sec, "EventSaveFrame", c.nEventSaveFrame);
    }
    WriteValue(sec, "PICTUREMODE", c.nPictureMode);
    WriteValue(sec, "COMPRESS_RATE", c.nCompressRate);

    // 3
    if (m_pPtz) {
        const tagPTZSETUP& ptz = m_pPtz[camera];
        WriteValue(sec, "PT_USE", ptz.nUse);
        // A camera without PTZ writes just PT_USE 0. Its port, name and line settings stay in the
        // file and are found again when PTZ is switched back on.
        if (ptz.nUse) {
            WriteValue(sec, "PT_PORT", ptz.nPort);
            WriteValue(sec, "PT_ID", ptz.nId);
            WriteValue(sec, "PT_NO", ptz.nNo);
            WriteField(sec, "PT_NAME", ptz.szName);
            // WriteText needs a terminated string, so the single character gets a NUL behind it; a
            // NUL parity is written as an empty text.
            const char parity[2] = {ptz.cParity, '\0'};
            WriteText(sec, "PT_PARITY", parity);
            WriteValue(sec, "PT_SPEED", ptz.nSpeed);
            WriteValue(sec, "PT_DATABIT", ptz.nDataBit);
            WriteValue(sec, "PT_STOPBIT", ptz.nStopBit);
            WriteValue(sec, "PT_MODE", ptz.nMode);
        }
    }

    // 4: counts beyond the record's room write what the room holds
    const int mdCount = std::clamp(c.nMdCount, 0, MAX_MOTION_AREA);
    WriteValue(sec, "Image_Resolution", c.nImageResolution);
    WriteValue(sec, "Web_Resolution", c.nWebResolution);
    WriteValue(sec, "MD_Compare", c.nMdCompare);
    WriteValue(sec, "MD_Count", mdCount);
    WriteValue(sec, "MD_Value", c.nMdValue);
    WriteValue(sec, "CheckCheat", c.nCheckCheat);
    WriteValue(sec, "MD_Percent", c.nMdPercent);
    for (int n = 1; n <= mdCount; ++n)
        WriteText(sec, Key("MD_POS%d", n).c_str(), FormatRect(c.mdAreas[n - 1]));
    // Written with a comma and a blank, the form of the "352, 240" default used by the load.
    WriteText(sec, "MD_Base", FormatIntList(c.nMdBase, 2, ", "));

    // 5
    const int areas = std::clamp(c.nMaskAreaCount, 0, MAX_MASK_AREA);
    WriteValue(sec, "MASK_RCount", areas);
    for (int n = 1; n <= areas; ++n)
        WriteText(sec, Key("MASK_POS%d", n).c_str(), FormatRect(c.maskAreas[n - 1]));
    const int rects = std::clamp(c.nMaskCount, 0, MAX_MASK_RECT);
    WriteValue(sec, "MASK_Count", rects);
    for (int n = 1; n <= rects; ++n)
        WriteText(sec, Key("MASK_Rect_%d", n).c_str(), FormatRect(c.maskRects[n - 1]));
    WriteValue(sec, "Mask_Erase", c.nMaskErase);
    WriteValue(sec, "Mask_Height", c.nMaskHeight);
    WriteValue(sec, "Mask_Width", c.nMaskWidth);

    // 6
    WriteValue(sec, "Motion_Event", c.nMotionEvent);
    // An action is written only while its event is on. Switching the event off changes the flag
    // alone and leaves the action's section in the file untouched.
    if (c.nMotionEvent && c.pMotionAction)
        SaveEventAction(EVENT_KIND_MOTION, camera, &*c.pMotionAction);
    if (c.nCheckCheat && c.pCameraMoveAction)
        SaveEventAction(EVENT_KIND_CAMERA_MOVE, camera, &*c.pCameraMoveAction);

    // 7
    for (int day = 0; day < 7; ++day) {
        WriteText(sec, Key("ScheduleDay%d", day).c_str(), FormatIntList(c.nSchedule[day], 24));
        WriteText(sec, Key("NotifyDay%d", day).c_str(), FormatIntList(c.nNotify[day], 24));
    }

    // 8
    WriteValue(sec, "Bright", c.nBright);
    WriteValue(sec, "Contrast", c.nContrast);
    WriteValue(sec, "Hue", c.nHue);
    WriteValue(sec, "SaturationU", c.nSaturationU);
    WriteValue(sec, "SaturationV", c.nSaturationV);
    WriteValue(sec, "BrightOV", c.nBrightOv);
    WriteValue(sec, "ContrastOV", c.nContrastOv);
    WriteValue(sec, "HueOV", c.nHueOv);
    WriteValue(sec, "SaturationOV", c.nSaturationOv);
    WriteField(sec, "CAMERA_NAME", c.szName);
    WriteValue(sec, "UseSound", c.nUseSound);
    WriteValue(sec, "Loss_Event", c.nLossEvent);
    if (c.nLossEvent && c.pLossAction)
        SaveEventAction(EVENT_KIND_LOSS, camera, &*c.pLossAction);
    WriteValue(sec, "USE_PRIORITY", c.nUsePriority);
    WriteValue(sec, "SELECTFRAME", c.nSelectFrame);

    // 9
    SaveHolidays(camera);
    // The results of the nested saves can be ignored above, because their writes belong to this
    // scope and a failed one makes this commit fail.
    return scope.Commit() ? 1 : 0;
}

void CSettingStore::LoadCameraEx(int camera, tagCAMERAEX* record)
{
    if (!record || !IsCamera(camera))
        return;
    const std::string name = Section("CameraEx%d", camera + 1);
    const char* sec = name.c_str();
    // Each of the ten fields is assigned, with its default if the key is missing, so nothing from
    // an earlier camera survives in a reused record.
    ReadField(sec, "KEY1", "", record->szKey1);
    record->nKey2 = ReadInt(sec, "KEY2", 0, m_strFile);
    record->nKey3 = ReadInt(sec, "KEY3", 0, m_strFile);
    record->nKey4 = ReadInt(sec, "KEY4", 0, m_strFile);
    record->nKey5 = ReadInt(sec, "KEY5", 0, m_strFile);
    record->nKey6 = ReadInt(sec, "KEY6", 0, m_strFile);
    ReadField(sec, "KEY7", "", record->szKey7);
    ReadField(sec, "KEY8", "", record->szKey8);
    record->nCelPosPort = ReadInt(sec, "Cel_PosPort", 0, m_strFile);
    record->nCelPtzPort = ReadInt(sec, "Cel_PTZPort", 0, m_strFile);
}

int CSettingStore::SaveCameraEx(int camera, const tagCAMERAEX* record)
{
    if (!record || !IsCamera(camera))
        return 0;
    // Called directly, this scope is the outermost and its commit writes the file. Called from
    // SaveCamera it is an inner one, and a return of 1 then only means that no value has failed so
    // far.
    CSaveScope scope(*this, "SaveCameraEx");
    const std::string name = Section("CameraEx%d", camera + 1);
    const char* sec = name.c_str();
    WriteField(sec, "KEY1", record->szKey1);
    WriteValue(sec, "KEY2", record->nKey2);
    WriteValue(sec, "KEY3", record->nKey3);
    WriteValue(sec, "KEY4", record->nKey4);
    WriteValue(sec, "KEY5", record->nKey5);
    WriteValue(sec, "KEY6", record->nKey6);
    WriteField(sec, "KEY7", record->szKey7);
    WriteField(sec, "KEY8", record->szKey8);
    WriteValue(sec, "Cel_PosPort", record->nCelPosPort);
    WriteValue(sec, "Cel_PTZPort", record->nCelPtzPort);
    return scope.Commit() ? 1 : 0;
}

int CSettingStore::LoadHolidays(int camera)
{
    if (!m_pCameras || !IsCamera(camera))
        return 0;
    tagCAMERASETUP& c = m_pCameras[camera];
    const std::string name = Section("Camera%d", camera + 1);
    const char* sec = name.c_str();

    c.nHolidayCount = std::clamp(ReadInt(sec, "Holiday_Count", 0, m_strFile), 0, MAX_HOLIDAY);
    // Without holidays the array of an earlier load stays; only the count
    // says how many entries count.
    if (c.nHolidayCount == 0)
        return 0;
    // Replaces the whole list with fresh holidays, so a date or hours text rejected below leaves
    // no trace of an earlier load. Pointers to the old entries must not be kept across this call.
    c.holidays.assign(static_cast<std::size_t>(c.nHolidayCount), tagHOLIDAY{});
    for (int n = 1; n <= c.nHolidayCount; ++n) {
        tagHOLIDAY& holiday = c.holidays[static_cast<std::size_t>(n - 1)];
        const std::string text = ReadText(sec, Key("Holiday_Data_%d", n).c_str(), "0");
        const std::size_t colon = text.find(':');
        // "12/25:1,0" splits into the date "12/25" and the hours "1,0". Without a colon the whole
        // text is the date, so a missing key, read as "0", gives the date "0" and no hours.
        const std::string date = text.substr(0, colon);
        // A date of 11 or more characters is dropped, not cut. The copy brings no NUL of its own;
        // the end of the text comes from the fresh record.
        if (date.size() < kHolidayDateLimit)
            std::memcpy(holiday.szDate, date.data(), date.size());
        if (colon != std::string::npos) {
            const std::string hours = text.substr(colon + 1);
            // Hours of 49 or more characters are ignored as a whole. A shorter list with fewer
            // than 24 numbers fills the first hours and leaves the rest as in the fresh record.
            if (hours.size() < kHolidayHoursLimit)
                ScanIntList(hours.c_str(), holiday.nHours, 24);
        }
    }
    return c.nHolidayCount;
}

int CSettingStore::SaveHolidays(int camera)
{
    if (!m_pCameras || !IsCamera(camera))
        return 0;
    CSaveScope scope(*this, "SaveHolidays");
    const tagCAMERASETUP& c = m_pCameras[camera];
    const std::string name = Section("Camera%d", camera + 1);
    const char* sec = name.c_str();

    // The count and the list can differ, since a load that finds no holidays keeps the old list.
    // The smaller one wins: count 5 with 3 entries writes 3, count 0 with 3 entries writes none,
    // and a negative count becomes 0.
    const int count = std::clamp(std::min(c.nHolidayCount, static_cast<int>(c.holidays.size())), 0, MAX_HOLIDAY);
    WriteValue(sec, "Holiday_Count", count);
    for (int n = 1; n <= count; ++n) {
        const tagHOLIDAY& holiday = c.holidays[static_cast<std::size_t>(n - 1)];
        // Stops at the end of the field, so a date that fills it without a NUL is still read
        // within bounds.
        std::string text(holiday.szDate, strnlen(holiday.szDate, sizeof(holiday.szDate)));
        text += ':';
        text += FormatIntList(holiday.nHours, 24);
        WriteText(sec, Key("Holiday_Data_%d", n).c_str(), text);
    }
    // 0 is a valid number of holidays, so a failed save needs -1 to be told apart from an empty
    // list.
    return scope.Commit() ? count : -1;
}
