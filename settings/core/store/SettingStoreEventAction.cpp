// The event-action family of the settings store: one section per event
// source ("EVENT_MOTION3", "EVENT_DISK", ...), read and written for the
// record that owns the event (camera, sensor or system record).

#include "SettingStore.h"

#include "Profile.h"

#include <cstdio>

namespace {

// "x, y" and "camera,preset": two numbers separated by a comma, blanks
// before either skipped; a number that does not parse leaves its value.
void ParsePair(const std::string& text, int& first, int& second)
{
    // The array starts out unset, so only as many entries as the scan reports may be used. "7"
    // yields one number: first becomes 7 and second keeps what the caller put there.
    int values[2];
    int read = win::ScanIntList(text.c_str(), values, 2);
    if (read >= 1)
        first = values[0];
    if (read >= 2)
        second = values[1];
}

// The format has to take exactly two ints. Two of the longest ints have 11 characters each, so
// with ", " and the NUL the text needs 25 of the 32 bytes.
std::string FormatPair(const char* format, int first, int second)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, first, second);
    return text;
}

} // namespace

// Turns a kind and a zero-based index into a section name numbered from one: EVENT_KIND_MOTION
// with index 2 gives "EVENT_MOTION3". The disk, start-up and disk-warning kinds have a single
// section and ignore the index. An unknown kind gives an empty name, which the load and the save
// both take as a reason to stop.
std::string CSettingStore::EventSection(int kind, int index)
{
    const char* format = nullptr;
    switch (kind) {
    case EVENT_KIND_MOTION: format = "EVENT_MOTION%d"; break;
    case EVENT_KIND_SENSOR: format = "EVENT_SENSOR%d"; break;
    case EVENT_KIND_LOSS: format = "EVENT_LOSS%d"; break;
    case EVENT_KIND_DISK: return "EVENT_DISK";
    case EVENT_KIND_STARTUP: return "EVENT_STARTUP";
    case EVENT_KIND_DISK_WARNING: return "EVENT_DISK_WARNING";
    case EVENT_KIND_CAMERA_MOVE: format = "CAMERA_MOVE_EVENT_%d"; break;
    default: return {};
    }
    char section[40];
    std::snprintf(section, sizeof(section), format, index + 1);
    return section;
}

// Each optional part of the record stands for one action, and a part that is absent means the
// action is off. The caller reads the event's own switch and passes it as enabled, because that
// key lives in the owner's section and not in this one.
void CSettingStore::LoadEventAction(int kind, int index, tagEVENTACTION* record, int enabled)
{
    if (!record)
        return;
    // An event that is off loses all its parts without a look at the file. nUseSchedule is not
    // touched here and keeps its earlier value.
    if (!enabled) {
        record->pGeneral.reset();
        record->pRelay.reset();
        record->pMail.reset();
        record->pSound.reset();
        record->pPresets.reset();
        return;
    }
    const std::string name = EventSection(kind, index);
    if (name.empty())
        return;
    // The pointer borrows the text of name, so name has to stay alive and unchanged to the end of
    // the method.
    const char* section = name.c_str();

    record->nUseSchedule = ReadInt(section, "UseSchedule", 0, m_strFile);

    int action = ReadInt(section, "Action", 0, m_strFile);
    if (action) {
        // An existing part is reused, not rebuilt. A value whose action bit is clear is not read,
        // so it keeps what an earlier load or the caller had put there.
        if (!record->pGeneral)
            record->pGeneral.emplace();
        tagACTIONGENERAL& general = *record->pGeneral;
        general.nAction = action;
        if (action & EVENT_ACTION_SPEAKER)
            general.nUsePcSpeaker = ReadInt(section, "UsePCSpeaker", 0, m_strFile);
        if (action & EVENT_ACTION_DWELL)
            general.nDwellTime = ReadInt(section, "DwellTime", 10000, m_strFile);
        // A missing key gives 0 for both positions through the default text. A text with just one
        // number changes nPopupX and leaves nPopupY alone.
        if (action & EVENT_ACTION_POPUP)
            ParsePair(ReadText(section, "PopupPos", "0,0"), general.nPopupX, general.nPopupY);
    } else {
        record->pGeneral.reset();
    }

    int relays = ReadInt(section, "RelayValue", 0, m_strFile);
    // The relay value is its own switch: 0 drops the whole part, and the delay with it.
    if (relays) {
        if (!record->pRelay)
            record->pRelay.emplace();
        record->pRelay->nRelayValue = relays;
        record->pRelay->nRelayDelay = ReadInt(section, "RelayDelay", 5000, m_strFile);
    } else {
        record->pRelay.reset();
    }

    // Without the recorder's e-mail setting the mail action is neither read
    // nor dropped: it comes back when the setting is turned on again.
    if (GetEmailUse()) {
        if (ReadInt(section, "UseEmail", 0, m_strFile)) {
            if (!record->pMail)
                record->pMail.emplace();
            tagACTIONMAIL& mail = *record->pMail;
            mail.nAttachImage = ReadInt(section, "AttachImage", 0, m_strFile);
            mail.nSendInterval = ReadInt(section, "SendInterval", 60000, m_strFile);
            ReadField(section, "Subject", "", mail.szSubject);
            // Up to 254 characters, as the recorder reads it.
            ReadField(section, "Body", "", mail.szBody, sizeof(mail.szBody) - 1);
            // The read above was given one byte less than the field, so the last byte is outside
            // its reach and has to be ended here.
            mail.szBody[sizeof(mail.szBody) - 1] = '\0';
        } else {
            record->pMail.reset();
        }
    }

    // UsePhone governs the whole sound part: with it at 0 the play time and the wave file are
    // dropped along with the phone numbers.
    if (ReadInt(section, "UsePhone", 0, m_strFile)) {
        if (!record->pSound)
            record->pSound.emplace();
        tagACTIONSOUND& sound = *record->pSound;
        sound.nPlayTime = ReadInt(section, "PlayTime", 0, m_strFile);
        sound.nDialInterval = ReadInt(section, "DialInterval", 60000, m_strFile);
        for (int n = 0; n < EVENT_PHONE_COUNT; ++n) {
            char key[24];
            std::snprintf(key, sizeof(key), "Phone%d", n + 1);
            ReadField(section, key, "", sound.szPhone[n]);
        }
        ReadField(section, "WaveFile", "", sound.szWaveFile);
    } else {
        record->pSound.reset();
    }

    if (ReadInt(section, "UsePreset", 0, m_strFile)) {
        if (!record->pPresets)
            record->pPresets.emplace();
        tagACTIONPRESET& presets = *record->pPresets;
        for (int n = 0; n < MAX_EVENT_PRESET; ++n) {
            char key[24];
            std::snprintf(key, sizeof(key), "Preset%d", n + 1);
            // Both numbers are preset because ParsePair leaves what it cannot read, and a reused
            // part would otherwise show the pair of an earlier load. The text "5" gives camera 5
            // and preset -1, and a missing key gives -1 for both.
            presets.nCamera[n] = -1;
            presets.nPreset[n] = -1;
            ParsePair(ReadText(section, key, ""), presets.nCamera[n], presets.nPreset[n]);
        }
    } else {
        record->pPresets.reset();
    }
}

// Mirrors LoadEventAction: a part that is present writes its switch and values, an absent one
// writes just its switch as 0. The other keys of an absent part stay in the file, but the next
// load does not read them. Returns 1 when the scope commits and 0 when it does not, or when the
// record is null or the kind unknown.
int CSettingStore::SaveEventAction(int kind, int index, const tagEVENTACTION* record)
{
    if (!record)
        return 0;
    const std::string name = EventSection(kind, index);
    if (name.empty())
        return 0;
    CSaveScope scope(*this, "SaveEventAction");
    const char* section = name.c_str();

    WriteValue(section, "UseSchedule", record->nUseSchedule);

    if (const auto& general = record->pGeneral) {
        WriteValue(section, "Action", general->nAction);
        // The same bits guard the same keys as in the load, so a value that is not in use leaves
        // its old key in the file.
        if (general->nAction & EVENT_ACTION_SPEAKER)
            WriteValue(section, "UsePCSpeaker", general->nUsePcSpeaker);
        if (general->nAction & EVENT_ACTION_DWELL)
            WriteValue(section, "DwellTime", general->nDwellTime);
        if (general->nAction & EVENT_ACTION_POPUP)
            WriteText(section, "PopupPos", FormatPair("%d, %d", general->nPopupX, general->nPopupY));
    } else {
        WriteValue(section, "Action", 0);
    }

    if (const auto& relay = record->pRelay) {
        WriteValue(section, "RelayValue", relay->nRelayValue);
        WriteValue(section, "RelayDelay", relay->nRelayDelay);
    } else {
        WriteValue(section, "RelayValue", 0);
    }

    if (const auto& mail = record->pMail) {
        WriteValue(section, "UseEmail", 1);
        WriteValue(section, "AttachImage", mail->nAttachImage);
        WriteValue(section, "SendInterval", mail->nSendInterval);
        WriteField(section, "Subject", mail->szSubject);
        WriteField(section, "Body", mail->szBody);
    } else {
        WriteValue(section, "UseEmail", 0);
    }

    if (const auto& sound = record->pSound) {
        WriteValue(section, "UsePhone", 1);
        WriteValue(section, "PlayTime", sound->nPlayTime);
        WriteValue(section, "DialInterval", sound->nDialInterval);
        // All slots are written, empty ones too, so that a number the user removed does not live
        // on in the file.
        for (int n = 0; n < EVENT_PHONE_COUNT; ++n) {
            char key[24];
            std::snprintf(key, sizeof(key), "Phone%d", n + 1);
            WriteField(section, key, sound->szPhone[n]);
        }
        WriteField(section, "WaveFile", sound->szWaveFile);
    } else {
        WriteValue(section, "UsePhone", 0);
    }

    if (const auto& presets = record->pPresets) {
        WriteValue(section, "UsePreset", 1);
        for (int n = 0; n < MAX_EVENT_PRESET; ++n) {
            char key[24];
            std::snprintf(key, sizeof(key), "Preset%d", n + 1);
            // An unused slot is written as "-1,-1", which matches the values the load presets.
            // ParsePair skips blanks, so this form and the "%d, %d" of PopupPos are both read.
            WriteText(section, key, FormatPair("%d,%d", presets->nCamera[n], presets->nPreset[n]));
        }
    } else {
        WriteValue(section, "UsePreset", 0);
    }
    return scope.Commit() ? 1 : 0;
}
