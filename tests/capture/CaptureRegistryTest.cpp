/*
 * Checks how CCaptureRegistry stores three tables, COM, LAN and CAM, under SOFTWARE\PEMBRIK in
 * HKEY_LOCAL_MACHINE and reads them back. Writes mostly go through the class, and small helpers
 * then look at the raw values with registry calls of their own, so a mistake shared by writer and
 * reader still shows. Array entry i lives in the subkey named i + 1, and COM holds a Count beside
 * its subkeys. Tests reuse the same keys with different entry counts, and some depend on a subkey
 * being absent, so those need a registry without leftovers from the others.
 */
#include "capture/CaptureRegistry.h"

#include "Registry.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Also requires the value to be stored as REG_DWORD. The EXPECT macros do not stop the test, so
// after a failed read it still returns whatever value holds.
win::DWORD Dword(const std::string& key, const char* name)
{
    win::HKEY h = 0;
    EXPECT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h), win::ERROR_SUCCESS)
        << key;
    // The start value is unlike the numbers the tests expect, so a query that writes nothing
    // cannot pass for a stored 0 or 1. size goes in as the room available, four bytes for a DWORD.
    win::DWORD value = 0xDEADBEEF, size = 4, type = 0;
    EXPECT_EQ(win::RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size),
              win::ERROR_SUCCESS)
        << key << " " << name;
    EXPECT_EQ(type, win::REG_DWORD) << name;
    win::RegCloseKey(h);
    return value;
}

// Returns the stored bytes by count, not up to the first NUL, so callers can check terminator and
// padding too.
std::string Bytes(const std::string& key, const char* name, win::DWORD expectType = win::REG_SZ)
{
    win::HKEY h = 0;
    win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h);
    char buffer[256];
    // RegQueryValueExA takes the room in the buffer from size and replaces it with the stored byte
    // count, which then sets the length of the returned string.
    win::DWORD size = sizeof(buffer), type = 0;
    EXPECT_EQ(win::RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<win::BYTE*>(buffer), &size),
              win::ERROR_SUCCESS);
    EXPECT_EQ(type, expectType);
    win::RegCloseKey(h);
    return std::string(buffer, size);
}

// Any failure to open counts as absent. Unlike the readers above, this reports no test failure, so
// it can be used to assert that a key is missing.
bool KeyExists(const std::string& key)
{
    win::HKEY h = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &h) != win::ERROR_SUCCESS)
        return false;
    win::RegCloseKey(h);
    return true;
}

// Stores a raw value without CCaptureRegistry, so a test can plant numbers that a byte field could
// not have produced. RegCreateKeyExA opens the key if it exists and creates it otherwise.
void SetDword(const std::string& key, const char* name, win::DWORD value)
{
    win::HKEY h = 0;
    win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &h,
                         nullptr);
    win::RegSetValueExA(h, name, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), 4);
    win::RegCloseKey(h);
}

// The record stresses the conversion to DWORD: lfHeight and lfOrientation are negative, and bytes
// such as 0xA1 and 200 lie above 127, where sign extension would turn them into 0xFFFFFFA1 and
// 0xFFFFFFC8.
tagCAPTURECAM SampleCam()
{
    // Zeroing first matters for lfFaceName: strcpy writes only six bytes for "Arial", while the
    // golden test compares all 32.
    tagCAPTURECAM cam{};
    cam.nUseOverlay = 2;
    cam.lf.lfHeight = -16;
    cam.lf.lfWidth = 0;
    cam.lf.lfEscapement = 900;
    cam.lf.lfOrientation = -900;
    cam.lf.lfWeight = 700;
    cam.lf.lfItalic = 1;
    cam.lf.lfUnderline = 1;
    cam.lf.lfStrikeOut = 0;
    cam.lf.lfCharSet = 0xA1;
    cam.lf.lfOutPrecision = 3;
    cam.lf.lfClipPrecision = 2;
    cam.lf.lfQuality = 5;
    cam.lf.lfPitchAndFamily = 0x22;
    std::strcpy(cam.lf.lfFaceName, "Arial");
    cam.crColor = 0x0000FFFF;
    cam.byYPos = 44;
    cam.byXPos = 200;
    cam.byLines = 12;
    cam.nDwellTime = 30;
    cam.nSaveTime = 7;
    cam.byConnectType = 2;
    cam.byConnectIndex = 1;
    cam.nDeviceID = 3;
    cam.nSubDeviceID = 5;
    return cam;
}

} // namespace

TEST(CaptureRegistryTest, SerialSetupPacksIntoNibbles)
{
    tagCAPTURECOM com{};
    com.byParity = 4;
    com.byBaud = 9;
    com.byStopBits = 2;
    com.byFlow = 2;
    com.byDataBits = 3;
    // One hex digit per index, lowest first: parity 4, baud 9, stop bits and flow both 2, data
    // bits 3.
    EXPECT_EQ(CCaptureRegistry::PackSerialSetup(com), 0x32294u);
    tagCAPTURECOM back{};
    CCaptureRegistry::UnpackSerialSetup(0x32294u, back);
    EXPECT_EQ(back.byParity, 4);
    EXPECT_EQ(back.byBaud, 9);
    EXPECT_EQ(back.byStopBits, 2);
    EXPECT_EQ(back.byFlow, 2);
    EXPECT_EQ(back.byDataBits, 3);
    // Only the low nibble of each index is kept; bits 20..31 stay clear.
    com.byParity = 0x1F;
    // 0x1F is cut to 0xF, so the extra bit does not spill into the baud digit, which stays 9.
    EXPECT_EQ(CCaptureRegistry::PackSerialSetup(com), 0x3229Fu);
    // The upper twelve bits are set to show that unpacking ignores them: data bits come out as 3,
    // not as 0xF3.
    CCaptureRegistry::UnpackSerialSetup(0xFFF32294u, back);
    EXPECT_EQ(back.byDataBits, 3);
}

// One entry of each table, value by value as the capture program reads them.
TEST(CaptureRegistryTest, GoldenValuesOfOneEntryOfEachTable)
{
    // The first five values are the packed setup indexes. The third and fourth differ here, so
    // swapping their digits would give 0x31261 instead of 0x32161, which the equal pair in the
    // nibble test could not reveal.
    tagCAPTURECOM com{1, 6, 1, 2, 3, 7, 2, 5};
    tagCAPTURELAN lan{};
    lan.byProtocolType = 1;
    lan.nPort = 9100;
    lan.nDeviceType = 4;
    lan.nStartPollingID = 1;
    lan.nEndPollingID = 29;
    std::strcpy(lan.szAddress, "192.168.0.40");
    tagCAPTURECAM cam = SampleCam();
    CCaptureRegistry reg;
    reg.WriteCom(1, &com);
    reg.WriteLan(1, &lan);
    reg.WriteCam(1, &cam);

    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM", "Count"), 1u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM\\1", "SetupPembrik"), 0x32161u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM\\1", "DeviceType"), 7u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM\\1", "StartPollingID"), 2u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM\\1", "EndPollingID"), 5u);

    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\LAN\\1", "ProtocolType"), 1u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\LAN\\1", "Port"), 9100u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\LAN\\1", "DeviceType"), 4u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\LAN\\1", "EndPollingID"), 29u);
    // The explicit length 13 takes in the terminating NUL, which is stored along with the 12
    // characters.
    EXPECT_EQ(Bytes("SOFTWARE\\PEMBRIK\\LAN\\1", "Address"), std::string("192.168.0.40", 13));

    const std::string camKey = "SOFTWARE\\PEMBRIK\\CAM\\1";
    // This is -16 as a 32-bit two's complement number.
    EXPECT_EQ(Dword(camKey, "lfHeight"), 0xFFFFFFF0u);
    EXPECT_EQ(Dword(camKey, "lfEscapement"), 900u);
    EXPECT_EQ(Dword(camKey, "lfOrientation"), static_cast<win::DWORD>(-900));
    EXPECT_EQ(Dword(camKey, "lfWeight"), 700u);
    EXPECT_EQ(Dword(camKey, "lfCharSet"), 0xA1u);
    EXPECT_EQ(Dword(camKey, "lfPitchAndFamily"), 0x22u);
    const std::string face = Bytes(camKey, "lfFaceName");
    // The face name is stored at full field width, five letters and 27 zero bytes, not cut after
    // its NUL.
    ASSERT_EQ(face.size(), 32u);
    EXPECT_EQ(face, std::string("Arial") + std::string(27, '\0'));
    EXPECT_EQ(Dword(camKey, "Color"), 0x0000FFFFu);
    EXPECT_EQ(Dword(camKey, "YPos"), 44u);
    EXPECT_EQ(Dword(camKey, "XPos"), 200u);
    EXPECT_EQ(Dword(camKey, "Lines"), 12u);
    EXPECT_EQ(Dword(camKey, "DwellTime"), 30u);
    EXPECT_EQ(Dword(camKey, "UseOverlay"), 2u);
    EXPECT_EQ(Dword(camKey, "ConnectType"), 2u);
    EXPECT_EQ(Dword(camKey, "ConnectIndex"), 1u);
    EXPECT_EQ(Dword(camKey, "DeviceID"), 3u);
    EXPECT_EQ(Dword(camKey, "SubDeviceID"), 5u);
    EXPECT_EQ(Dword(camKey, "SaveTime"), 7u);
}

TEST(CaptureRegistryTest, TablesRoundTrip)
{
    std::vector<tagCAPTURECOM> com(16);
    std::vector<tagCAPTURELAN> lan(16);
    std::vector<tagCAPTURECAM> cam(16);
    for (int i = 0; i < 16; ++i) {
        // The device type equals the index, so an entry filed under the wrong subkey comes back
        // with different contents.
        com[i] = tagCAPTURECOM{static_cast<win::BYTE>(i % 5), static_cast<win::BYTE>(i % 10), 1, 0, 3, i, 1, 29};
        lan[i].byProtocolType = static_cast<win::BYTE>(i % 3);
        lan[i].nPort = 9000 + i;
        cam[i] = SampleCam();
        cam[i].nDeviceID = i;
    }
    // With its NUL this is the longest address a write keeps whole; the other entries have empty
    // addresses.
    std::memset(lan[3].szAddress, 'a', 99);
    lan[3].szAddress[99] = '\0';
    CCaptureRegistry reg;
    reg.WriteCom(16, com.data());
    reg.WriteLan(16, lan.data());
    reg.WriteCam(16, cam.data());

    std::vector<tagCAPTURECOM> com2(16);
    std::vector<tagCAPTURELAN> lan2(16);
    std::vector<tagCAPTURECAM> cam2(16);
    EXPECT_EQ(reg.ReadCom(16, com2.data()), 0);
    EXPECT_EQ(reg.ReadCam(16, cam2.data()), 0);
    EXPECT_EQ(reg.ReadLan(16, lan2.data()), 0);
    // Comparing whole records also covers fields that no test checks by name.
    EXPECT_EQ(std::memcmp(com.data(), com2.data(), sizeof(tagCAPTURECOM) * 16), 0);
    EXPECT_EQ(std::memcmp(lan.data(), lan2.data(), sizeof(tagCAPTURELAN) * 16), 0);
    EXPECT_EQ(std::memcmp(cam.data(), cam2.data(), sizeof(tagCAPTURECAM) * 16), 0);
    EXPECT_EQ(std::string(lan2[3].szAddress), std::string(99, 'a'));
}

TEST(CaptureRegistryTest, ALongFaceNameAfterAShortOneIsReadWhole)
{
    tagCAPTURECAM cams[2] = {SampleCam(), SampleCam()};
    std::strcpy(cams[0].lf.lfFaceName, "Arial");
    // 31 letters and a NUL fill the 32-byte field. Reading this right after a short name shows
    // that no length from entry 1 limits entry 2.
    std::memset(cams[1].lf.lfFaceName, 'F', 31);
    cams[1].lf.lfFaceName[31] = '\0';
    CCaptureRegistry reg;
    reg.WriteCam(2, cams);
    tagCAPTURECAM back[2] = {};
    reg.ReadCam(2, back);
    EXPECT_STREQ(back[0].lf.lfFaceName, "Arial");
    EXPECT_EQ(std::string(back[1].lf.lfFaceName), std::string(31, 'F'));
}

// A read clears some CAM fields even when the subkey is missing and leaves the rest as passed in,
// so the caller's initial contents matter. CAM\5 must not exist beforehand, although the
// round-trip test writes it.
TEST(CaptureRegistryTest, ReadClearsOnlyItsFieldsAndMissingKeysLeaveThem)
{
    tagCAPTURECAM cams[5] = {};
    for (auto& c : cams)
        c = SampleCam();
    CCaptureRegistry reg;
    reg.WriteCam(4, cams);  // no subkey 5
    tagCAPTURECAM back[5];
    for (auto& c : back)
        c = SampleCam();
    // Differs from the 7 in SampleCam, so a kept value can be told from one taken from another
    // entry.
    back[4].nSaveTime = 99;
    reg.ReadCam(5, back);
    // Entry 5: the cleared fields are zero, the others keep what they held.
    EXPECT_EQ(back[4].nUseOverlay, 0);
    EXPECT_EQ(back[4].lf.lfHeight, 0);
    EXPECT_EQ(back[4].lf.lfFaceName[0], '\0');
    EXPECT_EQ(back[4].crColor, 0u);
    EXPECT_EQ(back[4].byYPos, 0);
    EXPECT_EQ(back[4].nDwellTime, 0);
    EXPECT_EQ(back[4].nSaveTime, 99);
    EXPECT_EQ(back[4].nDeviceID, 3);
    EXPECT_EQ(back[4].byConnectType, 2);

    // Zeroed records with subkey 5 missing give zeros, as on the page's first read.
    tagCAPTURECAM zeroed[5] = {};
    reg.ReadCam(5, zeroed);
    const tagCAPTURECAM none{};
    EXPECT_EQ(std::memcmp(&zeroed[4], &none, sizeof(none)), 0);

    // A value missing from an existing key leaves its field.
    tagCAPTURECOM com{};
    com.nStartPollingID = 4;
    reg.WriteCom(1, &com);
    win::HKEY h = 0;
    win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\PEMBRIK\\COM\\1", 0, win::KEY_ALL_ACCESS, &h);
    // Deleting one value but keeping its key separates this case from the missing subkey above.
    win::RegDeleteValueA(h, "StartPollingID");
    win::RegCloseKey(h);
    tagCAPTURECOM read{};
    read.nStartPollingID = 17;
    read.byBaud = 5;
    reg.ReadCom(1, &read);
    // 17 survives because nothing was stored for it, while baud going from 5 to 0 shows that the
    // rest of the entry was still handled.
    EXPECT_EQ(read.nStartPollingID, 17);
    EXPECT_EQ(read.byBaud, 0);
}

TEST(CaptureRegistryTest, ByteFieldsTakeTheLowByte)
{
    // 300 is 0x12C, whose low byte 0x2C is 44; a clamp would give 255 instead.
    SetDword("SOFTWARE\\PEMBRIK\\CAM\\1", "YPos", 300);
    SetDword("SOFTWARE\\PEMBRIK\\CAM\\1", "ConnectIndex", 0x1FF);
    tagCAPTURECAM cam{};
    CCaptureRegistry().ReadCam(1, &cam);
    EXPECT_EQ(cam.byYPos, 44);
    EXPECT_EQ(cam.byConnectIndex, 0xFF);
}

TEST(CaptureRegistryTest, WritingSixteenLeavesHigherSubkeysAlone)
{
    std::vector<tagCAPTURECOM> com(32);
    for (auto& c : com)
        c.nDeviceType = 1;
    CCaptureRegistry reg;
    reg.WriteCom(32, com.data());
    std::vector<tagCAPTURECOM> sixteen(16);
    // The shorter write lowers Count to 16 and rewrites subkeys 1 to 16, but 17 to 32 stay with
    // their old data. The number of subkeys therefore does not tell the number of entries.
    reg.WriteCom(16, sixteen.data());
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM", "Count"), 16u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM\\16", "DeviceType"), 0u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM\\17", "DeviceType"), 1u);
    EXPECT_EQ(Dword("SOFTWARE\\PEMBRIK\\COM\\32", "DeviceType"), 1u);
    // The longer write made no subkey past its last entry.
    EXPECT_FALSE(KeyExists("SOFTWARE\\PEMBRIK\\COM\\33"));
}

TEST(CaptureRegistryTest, AnAddressWithoutItsNulIsCutInsideTheField)
{
    tagCAPTURELAN lan{};
    std::memset(lan.szAddress, 'b', sizeof(lan.szAddress));  // no NUL at all
    CCaptureRegistry reg;
    reg.WriteLan(1, &lan);
    // The write supplies its own terminator: 99 characters are kept and the NUL is the hundredth
    // byte, so the value fits the field again when read back.
    EXPECT_EQ(Bytes("SOFTWARE\\PEMBRIK\\LAN\\1", "Address"), std::string(99, 'b') + '\0');
    tagCAPTURELAN back{};
    reg.ReadLan(1, &back);
    EXPECT_EQ(std::string(back.szAddress), std::string(99, 'b'));
}
