// The sensor family of the settings store: section "Sensor%d" and the
// sensor's event actions ("EVENT_SENSOR%d").

#include "SettingStore.h"

#include <cstdio>

namespace {

// Guards the index into the sensor block. Sensors count from zero here and from one in section
// names, so sensor 0 is "Sensor1".
bool IsSensor(int sensor)
{
    return sensor >= 0 && sensor < MAX_SENSOR;
}

std::string SensorSection(int sensor)
{
    char section[32];
    std::snprintf(section, sizeof(section), "Sensor%d", sensor + 1);
    return section;
}

} // namespace

// The sensor block is created before the index is checked, so it exists after the call even when
// the index is out of range and nothing is read.
void CSettingStore::LoadSensor(int channelCount, int sensor)
{
    tagSENSORSETUP* sensors = CreateSensorBlock();
    if (!IsSensor(sensor))
        return;
    tagSENSORSETUP& s = sensors[sensor];
    const std::string name = SensorSection(sensor);
    const char* sec = name.c_str();

    s.nUse = ReadInt(sec, "SENSOR_USE", 0, m_strFile);
    ReadField(sec, "SENSOR_POS", "", s.szPosition);
    s.nType = ReadInt(sec, "SENSOR_TYPE", 0, m_strFile);
    s.nCheckInterval = ReadInt(sec, "CheckInterval", 0, m_strFile);
    // The list is parsed against the caller's channel count, and the result is stored as the
    // number of cameras. The save formats it with its own channelCount argument.
    s.nCameraCount = ParseChannelList(channelCount, ReadText(sec, "Sen_Camera", "").c_str(), s.nCameras);
    s.nForceSave = ReadInt(sec, "ForceSave", 0, m_strFile);
    // LoadEventAction fills a record but does not create one, so it has to exist first. With
    // Sensor_Event at 0 the record stays and its action parts are cleared.
    if (!s.pAction)
        s.pAction.emplace();
    s.nSensorEvent = ReadInt(sec, "Sensor_Event", 0, m_strFile);
    LoadEventAction(EVENT_KIND_SENSOR, sensor, &*s.pAction, s.nSensorEvent);
}

int CSettingStore::SaveSensor(int channelCount, int sensor)
{
    // Without a sensor block there is nothing to save, and the file is not touched.
    if (!m_pSensors || !IsSensor(sensor))
        return 0;
    CSaveScope scope(*this, "SaveSensor");
    const tagSENSORSETUP& s = m_pSensors[sensor];
    const std::string name = SensorSection(sensor);
    const char* sec = name.c_str();

    // A sensor out of use keeps the rest of its section as it was.
    WriteValue(sec, "SENSOR_USE", s.nUse);
    if (s.nUse == 0)
        return scope.Commit() ? 1 : 0;
    WriteValue(sec, "SENSOR_TYPE", s.nType);
    WriteValue(sec, "CheckInterval", s.nCheckInterval);
    WriteField(sec, "SENSOR_POS", s.szPosition);
    WriteText(sec, "Sen_Camera", FormatChannelList(channelCount, s.nCameras));
    WriteValue(sec, "ForceSave", s.nForceSave);
    WriteValue(sec, "Sensor_Event", s.nSensorEvent);
    // With the event off its "EVENT_SENSOR%d" section is left as it was, and the load ignores it
    // as long as Sensor_Event is 0.
    if (s.nSensorEvent && s.pAction)
        SaveEventAction(EVENT_KIND_SENSOR, sensor, &*s.pAction);
    return scope.Commit() ? 1 : 0;
}
