/*
 * Checks a store of device settings that CRovennaExt objects share, within one process and between
 * processes: names, flags, folder mappings and parsing sections. A device number accepts settings
 * once it has been named, so most tests begin with MakeDevice and then set values and read them
 * back, often through another object. Sections are written as a length followed by rows, and are
 * read whole through a pointer that belongs to the object asked. The last tests cover XSL
 * validation and the parser file's path.
 */
#include "RovennaExt.h"

#include "ChildProcess.h"
#include "Paths.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The two folders differ only in letter case, so a lookup that ignored case would mix up their
// mappings.
const char* const kFolder = "/opt/ostrel/bin";
const char* const kOtherFolder = "/opt/ostrel/BIN";

std::string Name(CRovennaExt& r, int dev)
{
    char buffer[256];
    return r.GetDeviceName(dev, buffer, sizeof(buffer)) ? buffer : std::string("<none>");
}

// The name comes first because it takes the number into use. A failed ASSERT leaves only this
// helper, so the calling test carries on without the device.
void MakeDevice(CRovennaExt& r, int dev, const char* name)
{
    ASSERT_TRUE(r.SetDeviceName(dev, name));
    ASSERT_TRUE(r.CheckFileExist(dev, 1));
}

// Fills the general, relay, mail, sound and preset parts, so that one comparison after a round
// trip shows a part that was lost or altered. The empty braces zero whatever is not set here.
POSEVENTINFO FullEvent()
{
    POSEVENTINFO e{};
    e.nUseSchedule = 1;
    e.pGeneral = tagACTIONGENERAL{0x19, 1, 10, 20, 3000};
    e.pRelay = tagACTIONRELAY{0x8001, 500};
    tagACTIONMAIL mail{};
    std::strcpy(mail.szSubject, "Void at till 3");
    std::strcpy(mail.szBody, "Body text");
    mail.nSendInterval = 60000;
    mail.nAttachImage = 1;
    e.pMail = mail;
    tagACTIONSOUND sound{};
    std::strcpy(sound.szPhone[0], "0123");
    // Phone 1 stays empty between 0 and 2, so the slots must keep their places and not close up.
    std::strcpy(sound.szPhone[2], "0456");
    std::strcpy(sound.szWaveFile, "c:\\sounds\\void.wav");
    sound.nPlayTime = 15;
    sound.nDialInterval = 2000;
    e.pSound = sound;
    e.pPresets = tagACTIONPRESET{{0, 1, -1, -1, -1}, {3, 4, -1, -1, -1}};
    return e;
}

} // namespace

TEST(RovennaTest, TwoObjectsSeeEachOthersSetsAndDataPersists)
{
    {
        CRovennaExt a, b;
        MakeDevice(a, 1, "Till 1");
        EXPECT_EQ(Name(b, 1), "Till 1");
        b.SetIgnoreRepeat(1, 1);
        EXPECT_EQ(a.GetIgnoreRepeat(1), 1);
        // The last argument is a size in bytes: ten ints of four bytes make 40.
        const int order[10] = {3, 2, 4, 5, 6, 7, 0, 0, 0, 0};
        a.SetParsingOrder(1, order, 40);
    }
    // Both earlier objects are gone by now, so the values can only come from the store.
    CRovennaExt reopened;
    EXPECT_EQ(Name(reopened, 1), "Till 1");
    int order[10];
    reopened.GetParsingOrder(1, order, 40);
    EXPECT_EQ(order[0], 3);
    EXPECT_EQ(order[5], 7);
    EXPECT_EQ(order[9], 0);
}

// Runs in a process of its own. With "read" it prints the name and sub-device count of device 2,
// and with any other argument it writes them; either way it prints one line for the parent to wait
// on.
TEST_CHILD_MAIN(rovenna_child)
{
    CRovennaExt r;
    if (args.at(0) == "read") {
        std::printf("%s %u\n", Name(r, 2).c_str(), r.GetSubDeviceCount(2));
    } else {
        r.SetDeviceName(2, "From child");
        r.CheckFileExist(2, 1);
        r.SetSubDeviceCount(2, 6);
        std::printf("done\n");
    }
    // Output to a pipe is held back in a buffer, and the parent is waiting for this line.
    std::fflush(stdout);
    return 0;
}

TEST(RovennaTest, AnotherProcessSeesTheSetsAtOnce)
{
    // Created before the child writes, so this object has to notice changes made after it was
    // opened.
    CRovennaExt r;
    auto writer = testsupport::StartChild("rovenna_child", {"write"});
    ASSERT_EQ(testsupport::ReadChildLine(*writer), "done");
    writer->waitForFinished(10000);
    EXPECT_EQ(Name(r, 2), "From child");
    EXPECT_EQ(r.GetSubDeviceCount(2), 6u);

    // Now the other way round: a new process must see what this one has just set, while this
    // object is still alive.
    r.SetDeviceName(2, "Renamed here");
    r.SetSubDeviceCount(2, 4);
    auto reader = testsupport::StartChild("rovenna_child", {"read"});
    EXPECT_EQ(testsupport::ReadChildLine(*reader), "Renamed here 4");
    reader->waitForFinished(10000);
}

TEST(RovennaTest, NamesKeepPercentAndAreCutOnACharacter)
{
    CRovennaExt r;
    // The percent signs would be taken as conversions if the name were ever used as a printf
    // format.
    MakeDevice(r, 1, "100% %s %n");
    EXPECT_EQ(Name(r, 1), "100% %s %n");
    // A name holds at most 49 bytes, so the last 11 of these 60 are dropped.
    const std::string sixty(60, 'x');
    MakeDevice(r, 2, sixty.c_str());
    EXPECT_EQ(Name(r, 2), std::string(49, 'x'));
    // 48 ASCII bytes and a two-byte character do not fit in 49: the character goes.
    const std::string wide = std::string(48, 'a') + "\xC3\xA9";
    MakeDevice(r, 3, wide.c_str());
    EXPECT_EQ(Name(r, 3), std::string(48, 'a'));
    // Four bytes leave room for three characters and the closing zero. A name cut to the caller's
    // buffer still counts as success.
    char small[4];
    EXPECT_EQ(r.GetDeviceName(1, small, sizeof(small)), 1);
    EXPECT_STREQ(small, "100");
}

TEST(RovennaTest, MappingsAreKeptPerFolderExactly)
{
    CRovennaExt r;
    r.SetMapDeviceIndex(kFolder, 1, 3);
    r.SetMapDeviceIndex(kFolder, 2, 1);
    // The length may follow the rows: those at 1 and 2 were set first and are still there
    // afterwards.
    r.SetMapDeviceLength(kFolder, 2);
    r.SetMapDeviceIndex(kOtherFolder, 1, 7);
    r.SetMapDeviceLength(kOtherFolder, 1);
    EXPECT_EQ(r.GetMapDeviceLength(kFolder), 2);
    EXPECT_EQ(r.GetMapDeviceIndex(kFolder, 1), 3);
    EXPECT_EQ(r.GetMapDeviceIndex(kFolder, 2), 1);
    EXPECT_EQ(r.GetMapDeviceLength(kOtherFolder), 1);
    EXPECT_EQ(r.GetMapDeviceIndex(kOtherFolder, 1), 7);
    EXPECT_EQ(r.GetMapDeviceLength("/somewhere/else"), 0);
    // A shorter map forgets the rows beyond it.
    r.SetMapDeviceLength(kFolder, 1);
    // A row that was dropped reads as 0, the same as one that was never set.
    EXPECT_EQ(r.GetMapDeviceIndex(kFolder, 2), 0);
}

TEST(RovennaTest, FreedNumbersAreNeverReusedAndKeepNothing)
{
    CRovennaExt r;
    MakeDevice(r, 1, "A");
    MakeDevice(r, 2, "B");
    MakeDevice(r, 3, "C");
    r.SetMaxDeviceIndex(3);
    r.SetUseXML(3, 1);
    r.SetSectionLength(2, 3, 1);
    // Gives device 2 a section row, so the check after the deletion can show that its sections
    // went with it.
    r.SetSectionData(2, 3, 0, 0x10, 0, "VOID", 0, 0, nullptr);

    // The page deleted 2 (a gap) and 3 (the top).
    r.SetDeviceName(1, "A");
    // An empty name frees number 2. Number 3 gets no such call and goes when the length and
    // maximum are set to 1. The maximum still reads 3 afterwards, so the next new device gets 4
    // and not a number that was used before.
    r.SetDeviceName(2, "");
    r.SetDeviceLength(1);
    r.SetMaxDeviceIndex(1);

    EXPECT_EQ(r.GetMaxDeviceIndex(), 3);
    EXPECT_EQ(Name(r, 2), "<none>");
    EXPECT_EQ(Name(r, 3), "<none>");
    EXPECT_EQ(r.LoadDevice(3), 0);
    EXPECT_EQ(r.GetUseXML(3), 0);
    // A free number still gives a section, only an empty one, so the result can be used here
    // without a null check.
    EXPECT_EQ(r.GetSectionData(2, 3)->nCount, 0);
    // A later device at number 3 would start empty; the page takes max + 1 anyway.
    MakeDevice(r, 4, "D");
    r.SetMaxDeviceIndex(4);
    EXPECT_EQ(r.GetMaxDeviceIndex(), 4);
    EXPECT_EQ(r.GetUseXML(4), 0);
}

TEST(RovennaTest, SetsOnAFreeNumberStoreNothing)
{
    CRovennaExt r;
    // Number 5 was never named. The set reports 0, and the read below confirms that no value was
    // left for a later device to inherit.
    EXPECT_EQ(r.SetUseXML(5, 1), 0);
    EXPECT_EQ(r.CheckFileExist(5, 0), 0);
    EXPECT_EQ(r.GetUseXML(5), 0);
    EXPECT_EQ(r.SetDeviceName(0, "x"), 0);
    EXPECT_EQ(r.SetDeviceName(-3, "x"), 0);
    // Section types run from 1 to 8. A type outside that range gives null, unlike a valid type
    // without rows, which gives a count of 0.
    EXPECT_EQ(r.GetSectionData(1, 9), nullptr);
    EXPECT_EQ(r.GetSectionData(1, 0), nullptr);
}

TEST(RovennaTest, DefinitionFlagsComeFromTheImport)
{
    CRovennaExt r;
    MakeDevice(r, 1, "Scanner");
    // Read before the import so that the 1 found later must come from the file.
    EXPECT_EQ(r.GetEnableSubDevice(1), 0);
    testsupport::WriteFile("definition.ini",
                           "[Definition]\r\nUseExternal=1\r\nEnablePolling=1\r\nEnableDeviceID=0\r\n"
                           "EnableSubDevice=1\r\nParsetype=2\r\n");
    // WriteFile takes a path below the test's root, while the import needs the full one.
    ASSERT_TRUE(r.ImportDefinitionFile(1, (testsupport::Root() + "/definition.ini").c_str()));
    EXPECT_EQ(r.GetUseExternal(1), 1);
    EXPECT_EQ(r.GetEnablePolling(1), 1);
    EXPECT_EQ(r.GetEnableDeviceID(1), 0);
    EXPECT_EQ(r.GetEnableSubDevice(1), 1);
    EXPECT_EQ(r.GetParsetype(1), 2);
}

// The kinds file beside the program names device kinds by the start of a
// device's name: the longest kind name the name begins with, in letters of
// either case, gives the definition when the name is set; a name of no kind
// keeps what the device had.
TEST(RovennaTest, DeviceKindsBesideTheProgramDefineDevicesByName)
{
    const std::string bin = testsupport::Root() + "/bin";
    testsupport::WriteFile("bin/RovennaDevices.ini",
                           "[Kind1]\r\nName=Reader\r\nEnableSubDevice=1\r\n"
                           "[Kind2]\r\nName=Reader with ID\r\nEnableSubDevice=1\r\nEnableDeviceID=1\r\nParsetype=2\r\n"
                           "[Kind3]\r\nName=Outside\r\nUseExternal=1\r\n"
                           "[Kind5]\r\nName=Unreached\r\nEnablePolling=1\r\n");
    // The kinds file is looked for in the folder of this path, so it has to be set before any
    // device is named.
    win::SetModuleFileForTesting((bin + "/harnix").c_str());
    CRovennaExt r;
    const struct {
        const char* name;
        // The values stand in the order external, polling, device ID, sub-device, parse type.
        tagROVENNADEFINITION expected;
    } cases[] = {
        {"Reader 1", {0, 0, 0, 1, 0}},
        {"READER WITH ID front", {0, 0, 1, 1, 2}},
        {"Outside parser", {1, 0, 0, 0, 0}},
        {"Unreached", {0, 0, 0, 0, 0}},  // kinds end at the first gap
        {"Till", {0, 0, 0, 0, 0}},
        {"Read", {0, 0, 0, 0, 0}},
    };
    int dev = 1;
    for (const auto& c : cases) {
        // Each case takes a new number, because a name of no kind would otherwise keep the
        // definition of the case before it.
        MakeDevice(r, dev, c.name);
        EXPECT_EQ(r.GetUseExternal(dev), c.expected.nUseExternal) << c.name;
        EXPECT_EQ(r.GetEnablePolling(dev), c.expected.nEnablePolling) << c.name;
        EXPECT_EQ(r.GetEnableDeviceID(dev), c.expected.nEnableDeviceID) << c.name;
        EXPECT_EQ(r.GetEnableSubDevice(dev), c.expected.nEnableSubDevice) << c.name;
        EXPECT_EQ(r.GetParsetype(dev), c.expected.nParsetype) << c.name;
        ++dev;
    }
    // Renamed to no kind: the definition stays; to a kind: it is replaced.
    r.SetDeviceName(1, "Front door");
    EXPECT_EQ(r.GetEnableSubDevice(1), 1);
    // The new kind replaces the whole definition and is not merged in: the sub-device flag from
    // "Reader 1" falls back to 0.
    r.SetDeviceName(1, "Outside 2");
    EXPECT_EQ(r.GetEnableSubDevice(1), 0);
    EXPECT_EQ(r.GetUseExternal(1), 1);
    // Without the file, names define nothing.
    win::SetModuleFileForTesting((testsupport::Root() + "/elsewhere/harnix").c_str());
    MakeDevice(r, 9, "Reader 9");
    EXPECT_EQ(r.GetEnableSubDevice(9), 0);
    // The path is shared by the whole process, so it is cleared here to keep later tests from
    // looking in this folder.
    win::SetModuleFileForTesting(nullptr);
}

TEST(RovennaTest, SectionsRoundTripForEveryType)
{
    CRovennaExt r;
    MakeDevice(r, 1, "Till");
    for (int type = 1; type <= 8; ++type) {
        SCOPED_TRACE(type);
        // Type 6 holds pairs of a text to find and its replacement, so it has its own setter and a
        // second list, where row i of replacements belongs to row i of entries.
        if (type == 6) {
            r.SetSectionLength(1, 6, 2);
            // The number before each text says how to read it: with 0x00 "0D 0A" is hex and
            // becomes two bytes, with 0x10 "<br>" is kept as plain text. The second row swaps the
            // two forms, so each side is tested both ways.
            r.SetReplaceData(1, 6, 0, 0x00, "0D 0A", 0x10, "<br>");
            r.SetReplaceData(1, 6, 1, 0x10, "TOTAL", 0x00, "54 4F");
            const tagROVENNASECTION* s = r.GetSectionData(1, 6);
            ASSERT_EQ(s->nCount, 2);
            ASSERT_EQ(s->replacements.size(), 2u);
            EXPECT_EQ(s->entries[0].keyword, (std::vector<win::BYTE>{0x0D, 0x0A}));
            EXPECT_EQ(s->entries[0].nLength, 2);
            EXPECT_EQ(s->replacements[0].byA, 0x10);
            EXPECT_EQ(std::string(s->replacements[0].keyword.begin(), s->replacements[0].keyword.end()), "<br>");
            EXPECT_EQ(std::string(s->entries[1].keyword.begin(), s->entries[1].keyword.end()), "TOTAL");
            EXPECT_EQ(s->replacements[1].keyword, (std::vector<win::BYTE>{0x54, 0x4F}));
            continue;
        }
        const POSEVENTINFO event = FullEvent();
        r.SetSectionLength(1, type, 2);
        // The length stored is in bytes: SUB and a two-byte character make 5. It is kept apart
        // from the rule length of 9, which comes back as given.
        r.SetSectionData(1, type, 0, 0x13, 0x18, "SUB\xC3\xA9", 4, 9, type == 7 ? &event : nullptr);
        // Here the text is hex again. Small letters and a single digit are accepted, so "1f ff 0"
        // becomes 1F FF 00.
        r.SetSectionData(1, type, 1, 0x05, 0x20, "1f ff 0", 0, 0, nullptr);
        const tagROVENNASECTION* s = r.GetSectionData(1, type);
        ASSERT_EQ(s->nCount, 2);
        EXPECT_EQ(s->entries[0].byA, 0x13);
        EXPECT_EQ(s->entries[0].byB, 0x18);
        EXPECT_EQ(s->entries[0].nOffset, 4);
        EXPECT_EQ(s->entries[0].nRuleLength, 9);
        EXPECT_EQ(s->entries[0].nLength, 5);
        EXPECT_EQ(s->entries[1].keyword, (std::vector<win::BYTE>{0x1F, 0xFF, 0x00}));
        // Only the first row of type 7 was given an event. The second row must report none even
        // there, so an event does not spread to its neighbours.
        EXPECT_EQ(s->entries[0].bHasEvent, type == 7);
        if (type == 7) {
            EXPECT_EQ(s->entries[0].event, event);
        }
        EXPECT_FALSE(s->entries[1].bHasEvent);
    }
}

TEST(RovennaTest, AShorterSectionForgetsTheOldRowsAndRowsEndAtAGap)
{
    CRovennaExt r;
    MakeDevice(r, 1, "Till");
    r.SetSectionLength(1, 3, 3);
    for (int i = 0; i < 3; ++i)
        r.SetSectionData(1, 3, i, 0x10, 0, "K", 0, 0, nullptr);
    // Rows 1 and 2 must go at once. If they stayed in the store, a later and longer length could
    // bring them back.
    r.SetSectionLength(1, 3, 1);
    r.SetSectionData(1, 3, 0, 0x10, 0, "NEW", 0, 0, nullptr);
    EXPECT_EQ(r.GetSectionData(1, 3)->nCount, 1);

    // A length that counts a row never written ends the list before it.
    r.SetSectionLength(1, 4, 3);
    r.SetSectionData(1, 4, 0, 0x10, 0, "A", 0, 0, nullptr);
    // Row 1 is missing, so reading stops after "A" and this row is not reached, although the
    // length is 3.
    r.SetSectionData(1, 4, 2, 0x10, 0, "C", 0, 0, nullptr);
    EXPECT_EQ(r.GetSectionData(1, 4)->nCount, 1);
}

TEST(RovennaTest, GetSectionDataStaysValidUntilTheNextCall)
{
    CRovennaExt r, other;
    MakeDevice(r, 1, "Till");
    r.SetSectionLength(1, 2, 1);
    r.SetSectionData(1, 2, 0, 0x10, 0, "END", 0, 0, nullptr);
    // The pointer leads to a copy held by r. The other object's change does not touch it, but r's
    // next GetSectionData call replaces it, so s must not be used after that.
    const tagROVENNASECTION* s = r.GetSectionData(1, 2);
    other.SetSectionLength(1, 2, 0);  // another object changes the store
    EXPECT_EQ(s->nCount, 1);          // what was handed out stays
    EXPECT_EQ(r.GetSectionData(1, 2)->nCount, 0);
}

TEST(RovennaTest, XslFilesAreValidatedWithoutNetworkOrEntities)
{
    CRovennaExt r;
    const std::string data = OSTREL_TEST_DATA_DIR;
    // The two import cases mark the limit: a sheet may import a local file, but one that imports
    // over the network is refused as a whole.
    const std::pair<const char*, int> cases[] = {
        {"valid.xsl", 1},     {"localimport.xsl", 1}, {"malformed.xsl", 0}, {"notxsl.xml", 0},
        {"netimport.xsl", 0}, {"missing.xsl", 0},
    };
    for (const auto& [file, valid] : cases)
        EXPECT_EQ(r.ValidateXslt((data + "/" + file).c_str()), valid) << file;
    // The external entity is neither loaded nor expanded: the sheet compiles
    // with the reference left as it is.
    EXPECT_EQ(r.ValidateXslt((data + "/entity.xsl").c_str()), 1);
    // An empty or null path is simply not valid and must not crash.
    EXPECT_EQ(r.ValidateXslt(""), 0);
    EXPECT_EQ(r.ValidateXslt(nullptr), 0);
}

TEST(RovennaTest, XmlParserFileIsKeptAsGiven)
{
    CRovennaExt r;
    MakeDevice(r, 1, "Till");
    // The drive letter, backslashes and space must come back unchanged, so the path is stored as
    // text and not turned into a native one.
    r.SetXmlParserFile(1, "C:\\Parsers\\till one.xsl");
    char buffer[260];
    // The buffer is not initialised, so the test must stop here if the call fails and not compare
    // its contents.
    ASSERT_TRUE(r.GetXmlParserFile(1, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "C:\\Parsers\\till one.xsl");
}
