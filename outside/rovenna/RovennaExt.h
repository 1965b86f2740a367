#pragma once

// The device library: text-capture devices (parsers), their options, parse
// rules and parsing order, and which devices each installation uses. Any
// number of objects, in any number of processes, see the same devices: every
// Set is written at once, whole, under the data root's "rovenna" folder
// (FORMAT.md), and every Get reads what is stored now.
//
// Devices are numbered from 1; a number whose name is empty is free. The
// highest number ever given stays the maximum, so a freed number is never
// handed out again and no old rules come back under a new device.

#include "EventAction.h"
#include "WinTypes.h"

#include <string>
#include <vector>

// A rule's event actions have the layout of the recorder's event-action record.
using POSEVENTINFO = tagEVENTACTION;

inline constexpr int ROVENNA_RULE_TYPES = 8;
inline constexpr int ROVENNA_ORDER_COUNT = 10;
inline constexpr int ROVENNA_NAME_MAX = 49;      // bytes of a device name
inline constexpr int ROVENNA_KEYWORD_MAX = 1024; // bytes of a keyword or replacement
inline constexpr int ROVENNA_RULES_MAX = 256;    // rules of one type

// One stored rule (or, for type 6, one replacement).
struct tagROVENNAENTRY {
    int nLength = 0;            // keyword bytes
    win::BYTE byB = 0;          // position << 4 | kind
    win::BYTE byA = 0;          // mode << 4 | comparison (type 7: use flag)
    std::vector<win::BYTE> keyword;
    int nOffset = 0;
    int nRuleLength = 0;
    bool bHasEvent = false;     // type 7: pEvent holds the rule's actions
    POSEVENTINFO event{};
};

// What GetSectionData gives: the rules of one type, in order; for type 6 the
// replacement of rule i is replacements[i].
struct tagROVENNASECTION {
    int nCount = 0;
    std::vector<tagROVENNAENTRY> entries;
    std::vector<tagROVENNAENTRY> replacements;
};

// The flags of a device that only its definition sets (no Set form).
struct tagROVENNADEFINITION {
    int nUseExternal = 0;
    int nEnablePolling = 0;
    int nEnableDeviceID = 0;
    int nEnableSubDevice = 0;
    int nParsetype = 0;
};

class CRovennaExt {
public:
    CRovennaExt();
    ~CRovennaExt();

    int GetMaxDeviceIndex();
    // Copies the name (at most size-1 bytes and a NUL); 0 when there is no device.
    int GetDeviceName(int dev, char* buffer, int size);
    int GetMapDeviceLength(const char* folder);
    int GetMapDeviceIndex(const char* folder, int i);

    int SetDeviceName(int dev, const char* name);
    int CheckFileExist(int dev, int create);
    int SetDeviceLength(int n);
    int GetDeviceLength();
    int SetMaxDeviceIndex(int max);
    int SetMapDeviceIndex(const char* folder, int i, int dev);
    int SetMapDeviceLength(const char* folder, int n);

    int LoadDevice(int dev);

    int GetUseExternal(int dev);
    int GetEnablePolling(int dev);
    int GetEnableDeviceID(int dev);
    int GetEnableSubDevice(int dev);
    int GetParsetype(int dev);

    unsigned GetSubDeviceCount(int dev);
    int SetSubDeviceCount(int dev, unsigned n);

    int GetUseDatabase(int dev);
    int SetUseDatabase(int dev, int value);
    int GetIgnoreRepeat(int dev);
    int SetIgnoreRepeat(int dev, int value);
    int GetUseLtrim(int dev);
    int SetUseLtrim(int dev, int value);
    int GetUseRtrim(int dev);
    int SetUseRtrim(int dev, int value);
    int GetUseXML(int dev);
    int SetUseXML(int dev, int value);

    // size is in bytes (40 for the ten ints).
    int GetParsingOrder(int dev, int* order, int size);
    int SetParsingOrder(int dev, const int* order, int size);

    int GetXmlParserFile(int dev, char* buffer, int size);
    int SetXmlParserFile(int dev, const char* path);
    int ValidateXslt(const char* path);

    // The rules of one type; valid until the next call on this object. Null
    // for a type outside 1..8.
    const tagROVENNASECTION* GetSectionData(int dev, int type);
    int SetSectionLength(int dev, int type, int n);
    // The keyword text is hex pairs when the high nibble of byteA is 0, else
    // the characters themselves.
    int SetSectionData(int dev, int type, int i, win::BYTE byteA, win::BYTE byteB, const char* keyword, int offset,
                       int length, const POSEVENTINFO* event);
    int SetReplaceData(int dev, int type, int i, win::BYTE byteA, const char* keyword, win::BYTE byteA2,
                       const char* replacement);

    // The seeding path of the definition flags: the device's definition is
    // replaced by these values (the device must exist).
    int ImportDefinition(int dev, const tagROVENNADEFINITION& definition);
    // The same from the [Definition] section of an INI file (keys UseExternal,
    // EnablePolling, EnableDeviceID, EnableSubDevice, Parsetype).
    int ImportDefinitionFile(int dev, const char* iniPath);

private:
    tagROVENNASECTION m_section;
};
