/*
 * Checks how tty names map to COM numbers, how a port entry is finished, and how ports are listed
 * from a class folder. The listing tests build a small tree of folders, links and text files under
 * the test root and pass its class folder to ListSerialPorts in a tagSERIALPORTSOURCE. That source
 * also carries the open test, so a lambda can take the place of opening a device. Only the last
 * test gives no source and accepts whatever ports the machine has.
 */
#include "serialport/SerialPortList.h"

#include "TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// A tty class folder and device tree shaped like the kernel's, under the
// test's own root.
class FakeSysfs {
public:
    FakeSysfs() : m_base(testsupport::Root() + "/sys")
    {
        // The listing throws when the class folder cannot be found, so it has to exist before any
        // port is added.
        fs::create_directories(m_base / "class/tty");
        fs::create_directories(m_base / "devices");
    }

    // A tty whose `device` link leads to devices/<devicePath>.
    void Port(const std::string& name, const std::string& devicePath, const char* type = nullptr)
    {
        fs::path tty = m_base / "class/tty" / name;
        fs::create_directories(tty);
        fs::path target = m_base / "devices" / devicePath;
        // The link's target must exist, because a dangling device link makes the whole listing
        // throw.
        fs::create_directories(target);
        fs::create_directory_symlink(target, tty / "device");
        // A null type writes no file, which is not the same as "0": in the typical tree ttyS2
        // without a file is listed, while ttyS1 with "0" is dropped.
        if (type)
            testsupport::WriteFile(Relative(tty / "type"), std::string(type) + "\n");
    }

    // A tty without a device (a virtual terminal).
    void Virtual(const std::string& name) { fs::create_directories(m_base / "class/tty" / name); }

    // Marks a folder of the device tree as a USB device with a product name.
    void UsbDevice(const std::string& devicePath, const char* product)
    {
        // Give the folder above the port's own device path: for a port at usb1/1-2/1-2:1.0/ttyUSB0
        // that is usb1/1-2. The listing has to climb from the link's target to reach it. Port and
        // UsbDevice may come in either order, since existing folders are accepted.
        fs::path folder = m_base / "devices" / devicePath;
        fs::create_directories(folder);
        testsupport::WriteFile(Relative(folder / "idVendor"), "0403\n");
        // With a null product the vendor file still marks the device as USB, and the listing falls
        // back to the name "USB Serial Device".
        if (product)
            testsupport::WriteFile(Relative(folder / "product"), std::string(product) + "\n");
    }

    // An empty openTest leaves the list to its default, which tries the device itself when the
    // open test is switched on. The "/dev" folder then matters beyond the text of the paths, so
    // such a test must replace it.
    tagSERIALPORTSOURCE Source(SerialOpenTest openTest = {}) const
    {
        tagSERIALPORTSOURCE source;
        source.strClassFolder = (m_base / "class/tty").string();
        source.strDeviceFolder = "/dev";
        source.fnOpenTest = std::move(openTest);
        return source;
    }

    fs::path Base() const { return m_base; }

private:
    // WriteFile takes a path below the test root, while the tree is kept in full paths.
    static std::string Relative(const fs::path& path)
    {
        return fs::relative(path, testsupport::Root()).string();
    }

    fs::path m_base;
};

// The two paths differ in depth: this one ends two levels below its USB device folder 1-2, the
// modem's ends one level below 2-1. The search for the product name must cope with both.
const char* const kUsbSerial = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0";
const char* const kUsbModem = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0";

// Ten ttys are made and five of them are listed: ttyS0, ttyS2, ttyS3, ttyUSB0 and ttyACM0. Two
// tests rely on that count, so a port added here changes their numbers.
void BuildTypicalTree(FakeSysfs& sys)
{
    sys.Port("ttyS0", "pnp0/00:05", "4");
    sys.Port("ttyS1", "platform/serial8250", "0");       // no UART behind it
    sys.Port("ttyS2", "platform/serial8250");            // no type to tell: kept
    sys.Port("ttyUSB0", kUsbSerial);
    sys.UsbDevice("pci0000:00/0000:00:14.0/usb1/1-2", "FT232R USB UART");
    sys.Port("ttyACM0", kUsbModem);
    sys.UsbDevice("pci0000:00/0000:00:14.0/usb2/2-1", nullptr);
    // 33 + 40 would give 73, which already belongs to ttyACM8, so names from ttyUSB32 on get no
    // number.
    sys.Port("ttyUSB40", "pci0000:00/usb3/3-1/3-1:1.0"); // beyond the COM rule
    sys.Port("ttyS3", "platform/usbserial.0");           // not a USB bus
    sys.Virtual("tty0");
    sys.Virtual("console");
    sys.Virtual("ttyS9");                                // no device link
}

} // namespace

TEST(SerialPortRuleTest, ComNumbersOfTtyNames)
{
    // Each family has a block of 32 numbers: ttyS starts at 1, ttyUSB at 33 and ttyACM at 65, so
    // ttyUSB31 is 33 + 31 = 64. 0 means that the name has no number. A leading zero as in "ttyS01"
    // is refused, which leaves one name for each number.
    const std::pair<const char*, int> cases[] = {
        {"ttyS0", 1},     {"ttyS31", 32},   {"ttyS32", 0},   {"ttyUSB0", 33}, {"ttyUSB31", 64},
        {"ttyUSB32", 0},  {"ttyACM0", 65},  {"ttyACM31", 96}, {"ttyACM32", 0}, {"tty0", 0},
        {"ttyS", 0},      {"ttyS01", 0},    {"ttyUSBx", 0},  {"ttySAC0", 0},  {"ttyS-1", 0},
        {"ttyUSB123", 0}, {"", 0},          {"console", 0},
    };
    for (const auto& [name, com] : cases)
        EXPECT_EQ(ComNumberOfTty(name), com) << name;

    for (int com = 1; com <= 96; ++com)
        EXPECT_EQ(ComNumberOfTty(TtyOfComNumber(com)), com) << com;
    EXPECT_EQ(TtyOfComNumber(1), "ttyS0");
    EXPECT_EQ(TtyOfComNumber(33), "ttyUSB0");
    EXPECT_EQ(TtyOfComNumber(65), "ttyACM0");
    EXPECT_EQ(TtyOfComNumber(0), "");
    EXPECT_EQ(TtyOfComNumber(97), "");
    EXPECT_EQ(TtyOfComNumber(-5), "");
}

TEST(SerialPortRuleTest, FinishingTheEntries)
{
    struct Case {
        const char* port;
        const char* friendly;
        const char* description;
        const char* wantFriendly;
        const char* wantDescription;
        int wantNumber;
    };
    // The number comes from the friendly name, not from the port name. The description is cut at
    // the last " (COM" when the name ends with ")", even if no valid number stands between them:
    // "Port (COMx)" gives "Port" and 0. An empty friendly name takes the port name first, and an
    // empty description is then filled from the friendly name.
    const Case cases[] = {
        {"COM5", "USB Serial Port (COM5)", "", "USB Serial Port (COM5)", "USB Serial Port", 5},
        {"COM1", "", "", "COM1", "COM1", 0},                                  // no "(COM" in "COM1"
        {"COM2", "Modem", "", "Modem", "Modem", 0},
        {"COM12", "Name (A) (COM12)", "", "Name (A) (COM12)", "Name (A)", 12},
        {"COM3", "(COM3)", "", "(COM3)", "(COM3)", 3},                         // ends with ")" but no " ("
        {"COM7", "Port (COM7", "", "Port (COM7", "Port (COM7", 0},             // no closing bracket
        {"COM8", "Port (COMx)", "", "Port (COMx)", "Port", 0},
        {"COM9", "Port (COM)", "", "Port (COM)", "Port", 0},
        {"COM9", "Port (COM9a)", "", "Port (COM9a)", "Port", 0},
        {"COM4", "Port (COM4)", "Given", "Port (COM4)", "Given", 4},           // a description stays
        {"COM256", "Big (COM256)", "", "Big (COM256)", "Big", 256},
        {"COM1", "Huge (COM12345678)", "", "Huge (COM12345678)", "Huge", 0},   // no overflow
    };
    for (const Case& c : cases) {
        tagSERIALPORTINFO port{};
        port.strPortName = c.port;
        port.strFriendlyName = c.friendly;
        port.strDescription = c.description;
        // Preset to a value that no case expects, so a wanted 0 proves that the field was written.
        port.nPortNumber = 77;
        FinishSerialPortInfo(port);
        EXPECT_EQ(port.strFriendlyName, c.wantFriendly) << c.friendly;
        EXPECT_EQ(port.strDescription, c.wantDescription) << c.friendly;
        EXPECT_EQ(port.nPortNumber, c.wantNumber) << c.friendly;
    }
}

TEST(SerialPortListTest, ListsPortsOfAFakeTreeInComOrder)
{
    FakeSysfs sys;
    BuildTypicalTree(sys);
    std::vector<tagSERIALPORTINFO> ports(3);  // emptied first
    ports[0].strPortName = "stale";
    ListSerialPorts(ports, 0, sys.Source());

    struct Want {
        const char* device;
        const char* port;
        const char* friendly;
        int number;
        int usb;
        const char* description;
    };
    // The order follows the COM number, not the tty name: ttyACM0 sorts before ttyS0 as text but
    // comes last here with 65.
    const Want want[] = {
        {"/dev/ttyS0", "COM1", "Communications Port (COM1)", 1, 0, "Communications Port"},
        {"/dev/ttyS2", "COM3", "Communications Port (COM3)", 3, 0, "Communications Port"},
        {"/dev/ttyS3", "COM4", "Communications Port (COM4)", 4, 0, "Communications Port"},
        {"/dev/ttyUSB0", "COM33", "FT232R USB UART (COM33)", 33, 1, "FT232R USB UART"},
        {"/dev/ttyACM0", "COM65", "USB Serial Device (COM65)", 65, 1, "USB Serial Device"},
    };
    // The loop indexes want by the size of ports, so a different count has to end the test here.
    ASSERT_EQ(ports.size(), std::size(want));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(want[i].device);
        EXPECT_EQ(ports[i].strDevicePath, want[i].device);
        EXPECT_EQ(ports[i].strPortName, want[i].port);
        EXPECT_EQ(ports[i].strFriendlyName, want[i].friendly);
        EXPECT_EQ(ports[i].nPortNumber, want[i].number);
        EXPECT_EQ(ports[i].bUsb, want[i].usb);
        EXPECT_EQ(ports[i].strDescription, want[i].description);
    }
}

TEST(SerialPortListTest, ProductNamesCannotFakeAComSuffix)
{
    FakeSysfs sys;
    sys.Port("ttyUSB1", "pci0000:00/usb1/1-3/1-3:1.0/ttyUSB1");
    // Round and square brackets become angle brackets, the control character goes and the outer
    // blanks are trimmed. The only "(COM" left is the suffix that the list adds itself, 33 + 1 =
    // 34.
    sys.UsbDevice("pci0000:00/usb1/1-3", "  Cable (COM9) [v2]\x01  ");
    std::vector<tagSERIALPORTINFO> ports;
    ListSerialPorts(ports, 0, sys.Source());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].strFriendlyName, "Cable <COM9> <v2> (COM34)");
    EXPECT_EQ(ports[0].nPortNumber, 34);
    EXPECT_EQ(ports[0].strDescription, "Cable <COM9> <v2>");
}

TEST(SerialPortListTest, TheOpenTestRemovesPortsThatCannotBeOpened)
{
    FakeSysfs sys;
    BuildTypicalTree(sys);
    std::set<std::string> asked;
    auto source = sys.Source([&](const std::string& device) {
        asked.insert(device);
        return device != "/dev/ttyUSB0";
    });

    std::vector<tagSERIALPORTINFO> ports;
    ListSerialPorts(ports, 0, source);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ports.size(), 5u);

    // Five devices are asked about, not ten: ports that the other rules drop never reach the open
    // test. Refusing ttyUSB0 takes out 33.
    ListSerialPorts(ports, 1, source);
    EXPECT_EQ(asked.size(), 5u);
    std::vector<int> numbers;
    for (const tagSERIALPORTINFO& port : ports)
        numbers.push_back(port.nPortNumber);
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4, 65}));
}

TEST(SerialPortListTest, TheDefaultOpenTestOpensTheDevice)
{
    FakeSysfs sys;
    sys.Port("ttyS0", "pnp0/00:05", "4");
    sys.Port("ttyS1", "pnp0/00:06", "4");
    // Device nodes stand in as plain files; ttyS1 has none.
    testsupport::WriteFile("dev/ttyS0", "");
    tagSERIALPORTSOURCE source = sys.Source();
    // Keeps the default open test away from the machine's real devices.
    source.strDeviceFolder = testsupport::Root() + "/dev";
    std::vector<tagSERIALPORTINFO> ports;
    ListSerialPorts(ports, 1, source);
    // Both ports have a device link and the same type, so only the missing node can have removed
    // ttyS1.
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].strPortName, "COM1");
}

TEST(SerialPortListTest, FailuresThrowTheSystemTexts)
{
    // Starts with two entries to show that the list is emptied even when the call throws.
    std::vector<tagSERIALPORTINFO> ports(2);
    tagSERIALPORTSOURCE missing;
    missing.strClassFolder = testsupport::Root() + "/no/such/class";
    try {
        ListSerialPorts(ports, 0, missing);
        FAIL() << "no error";
    } catch (const CSerialPortError& e) {
        EXPECT_STREQ(e.what(), "SetupDiGetClassDevs failed. (err=2)");
    }
    EXPECT_TRUE(ports.empty());

    FakeSysfs sys;
    sys.Port("ttyS0", "pnp0/00:05", "4");
    fs::create_directories(sys.Base() / "class/tty/ttyUSB0");
    // Made by hand because Port() would create the target. ttyS0 is complete, yet this one broken
    // link fails the whole call.
    fs::create_symlink(sys.Base() / "devices/gone", sys.Base() / "class/tty/ttyUSB0/device");
    try {
        ListSerialPorts(ports, 0, sys.Source());
        FAIL() << "no error";
    } catch (const CSerialPortError& e) {
        EXPECT_STREQ(e.what(), "SetupDiGetDeviceInterfaceDetail failed. (err=2)");
    }
}

TEST(SerialPortListTest, TheRealSystemAnswersWithoutError)
{
    // Whatever ports this machine has, each carries a number of the rule.
    std::vector<tagSERIALPORTINFO> ports;
    ASSERT_NO_THROW(ListSerialPorts(ports, 0));
    for (const tagSERIALPORTINFO& port : ports) {
        EXPECT_GE(port.nPortNumber, 1);
        // substr(5) drops the five characters of "/dev/", leaving a name such as "ttyS0".
        EXPECT_EQ(TtyOfComNumber(port.nPortNumber), port.strDevicePath.substr(5));
    }
}
