// Pictures of the device popups and the sensor page as a person sees them,
// saved under the build folder (screenshots/) for review; each is checked for
// the texts its window must show (the record's values, the tab's captions),
// caught as they are painted, and for what it must not show (another tab's).

#include "AudioInputDlg.h"
#include "DevicesTestSupport.h"
#include "EventActionDlg.h"
#include "FakeWaveBackend.h"
#include "HolidayDlg.h"
#include "LayoutCheck.h"
#include "PtzSetupDlg.h"
#include "PtzTourDlg.h"
#include "SensorPage.h"

#include <QDir>

#include <cstring>

using namespace devicestest;

namespace {

QString ShotPath(const std::string& name)
{
    const QString folder = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QString::fromStdString(name);
}

// Saves the window's picture and checks that it shows each text of `shown`
// and none of `hidden`, each a whole text a control draws.
void Shoot(QWidget& window, const std::string& name, const QStringList& shown, const QStringList& hidden = {})
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(ShotPath(name))) << name;
    const QStringList drawn = testsupport::DrawnTexts(&window);
    const std::string all = drawn.join(QStringLiteral(" | ")).toStdString();
    for (const QString& text : shown)
        EXPECT_TRUE(drawn.contains(text)) << name << ": \"" << text.toStdString() << "\" is not shown; shown: " << all;
    for (const QString& text : hidden)
        EXPECT_FALSE(drawn.contains(text)) << name << ": \"" << text.toStdString() << "\" is shown";
}

QString SkinText(int id, int set)
{
    return QString::fromUtf8(Vinchar_GetText(id, set));
}

class Screenshots : public PopupTest {};

} // namespace

TEST_F(Screenshots, EventActionDialogOnEachTabAndStartUp)
{
    WriteSettings("[Camera1]\r\nPT_USE=1\r\nPT_ID=14\r\n");
    theApp.m_nRelayCount = 6;
    tagEVENTACTION record{};
    record.pGeneral = tagACTIONGENERAL{0x1B, 1, 100, 80, 20000};
    record.pRelay = tagACTIONRELAY{0x5, 3000};
    tagACTIONMAIL mail{};
    std::strcpy(mail.szSubject, "Motion at the gate");
    std::strcpy(mail.szBody, "Camera 1 saw motion.");
    mail.nSendInterval = 60000;
    record.pMail = mail;
    tagACTIONSOUND sound{};
    std::strcpy(sound.szPhone[0], "0123 456 789");
    std::strcpy(sound.szWaveFile, "C:\\sound\\bell.wav");
    sound.nPlayTime = 20;
    sound.nDialInterval = 60000;
    record.pSound = sound;
    record.pPresets = tagACTIONPRESET{{0, -1, -1, -1, -1}, {4, -1, -1, -1, -1}};
    CEventActionDlg dialog;
    dialog.SetRelayCount(6);
    dialog.SetMode(3);
    dialog.SetHasCamera(1);
    dialog.SetMailEnabled(1);
    dialog.SetAction(&record);
    // What only its own tab shows: a caption of the tab and the record's
    // values on it.
    const int set = CEventActionDlg::kSet;
    const QStringList own[] = {
        // general: the alarm's check, the pop-up's place and the stay
        {SkinText(453, set), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("100"), QStringLiteral("80")},
        // relay: six relays, the delay of 3000 ms
        {SkinText(525, set), QStringLiteral("Relay 1"), QStringLiteral("Relay 6"), QStringLiteral("3 seconds")},
        // e-mail: the subject and the message
        {SkinText(521, set), QStringLiteral("Motion at the gate"), QStringLiteral("Camera 1 saw motion.")},
        // PTZ: the first call's camera and preset, the five rows
        {SkinText(523, set), QStringLiteral("Camera  1"), QStringLiteral("5"), QStringLiteral("Preset call 1"),
         QStringLiteral("Preset call 5")},
        // phone: the number, the message file and the minute between calls
        {SkinText(514, set), QStringLiteral("0123 456 789"), QStringLiteral("C:\\sound\\bell.wav"),
         QStringLiteral("60")},
    };
    Run<CEventActionDlg>(dialog, [&own](CEventActionDlg& d) {
        const char* names[] = {"general", "relay", "email", "ptz", "phone"};
        for (int tab = 0; tab < 5; ++tab) {
            Click(&d, CEventActionDlg::kFirstTab + tab);
            QStringList others{QStringLiteral("Relay 7")};  // six relays only
            for (int other = 0; other < 5; ++other)
                if (other != tab)
                    others += own[other];
            Shoot(d, std::string("event-action-") + names[tab] + ".png", own[tab], others);
        }
        Click(&d, CEventActionDlg::kCancel);
    });
    tagEVENTACTION startup{};
    CEventActionDlg start;
    start.SetMode(5);
    start.SetAction(&startup);
    Run<CEventActionDlg>(start, [&own](CEventActionDlg& d) {
        // The start-up action opens on the mail tab; general, PTZ and phone
        // cannot be chosen.
        Shoot(d, "event-action-startup.png", {SkinText(521, CEventActionDlg::kSet)}, own[0] + own[4]);
        for (int tab : {0, 3, 4})
            EXPECT_FALSE(Enabled(&d, CEventActionDlg::kFirstTab + tab)) << tab;
        EXPECT_TRUE(Enabled(&d, CEventActionDlg::kFirstTab + 1));
        Click(&d, CEventActionDlg::kCancel);
    });
}

TEST_F(Screenshots, SensorPage)
{
    WriteSettings("[SYSTEM]\r\nSensorCount=16\r\n[Sensor1]\r\nSENSOR_USE=1\r\nSENSOR_POS=Front door\r\n"
                  "Sen_Camera=0, 3\r\nSensor_Event=1\r\nCheckInterval=1000\r\n");
    CSensorPage page;
    Run<CSensorPage>(page, [](CSensorPage& p) {
        Shoot(p, "page-sensor.png",
              {QStringLiteral("Sensor 1"), QStringLiteral("Front door"), QStringLiteral("1000"),
               QStringLiteral("1 ,4 ,")});  // its cameras 0 and 3, numbered from 1
        Click(&p, 1201);
    });
}

TEST_F(Screenshots, PtzSetupAndTour)
{
    WriteSettings("[Camera1]\r\nPT_PROTOURCNT= 2\r\nPT_PROTOURCMD1= 5, 10\r\nPT_PROTOURCMD2= 12, 30\r\n");
    theApp.m_strSettingsPath = "C:\\WINDOWS\\CressikCam.dat";
    tagPTZSETUP ptz{};
    ptz.nUse = 1;
    ptz.nId = 6;
    ptz.nSpeed = 9600;
    ptz.nDataBit = 8;
    ptz.cParity = 'n';
    ptz.nStopBit = 1;
    CPtzSetupDlg setup;
    setup.SetCamera(&ptz, 0, 0);
    Run<CPtzSetupDlg>(setup, [](CPtzSetupDlg& d) {
        // Protocol 6 of the catalogue, 9600 baud, 8 data bits, no parity.
        Shoot(d, "ptz-setup.png",
              {QStringLiteral("Dastrom 200"), QStringLiteral("9600"), QStringLiteral("8"), QStringLiteral("none")});
        Click(&d, CPtzSetupDlg::kClose);
    });
    CPtzTourDlg tour;
    tour.SetCamera(0);
    QTimer::singleShot(0, &tour, [&tour] {
        (void)QTest::qWaitForWindowExposed(&tour);
        // The two stored steps: preset 5 for 10 s, preset 12 for 30 s.
        Shoot(tour, "ptz-tour.png", {QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("30")});
        tour.done(1);
    });
    tour.DoModal();
}

TEST_F(Screenshots, HolidayDialogWithRows)
{
    tagCAMERASETUP camera{};
    for (const char* date : {"0000-01-01", "0000-12-25", "2024-05-01"}) {
        tagHOLIDAY day{};
        std::strcpy(day.szDate, date);
        for (int h = 0; h < 24; ++h)
            day.nHours[h] = h < 8 ? 1 : (h < 18 ? 2 : 5);
        camera.holidays.push_back(day);
    }
    camera.nHolidayCount = 3;
    CHolidayDlg dialog;
    dialog.SetCameraRecord(&camera);
    Run<CHolidayDlg>(dialog, [](CHolidayDlg& d) {
        Shoot(d, "holidays.png",
              {QStringLiteral("0000-01-01"), QStringLiteral("0000-12-25"), QStringLiteral("2024-05-01")});
        Click(&d, CHolidayDlg::kClose);
    });
}

TEST_F(Screenshots, AudioInputDialog)
{
    auto backend = std::make_shared<win::CFakeWaveBackend>(1, 1);
    std::vector<win::tagWAVEINDEVICEINFO> devices(3);
    devices[1].strDescription = "Line in";
    devices[1].strModule = "line";
    devices[2].strDescription = "Microphone";
    devices[2].strModule = "mic";
    backend->SetInDevices(devices);
    win::SetWaveBackend(backend);
    tagAUDIOINPUT record{2, 4, 180};
    int count = 2, first = 0, second = 1;
    CAudioInputDlg dialog;
    dialog.SetAudioSettings(&record);
    dialog.SetDeviceSelection(&count, &first, &second);
    Run<CAudioInputDlg>(dialog, [](CAudioInputDlg& d) {
        Shoot(d, "audio-input.png", {QStringLiteral("Line in"), QStringLiteral("Microphone"), QStringLiteral("180")});
        Click(&d, CAudioInputDlg::kClose);
    });
    win::SetWaveBackend(nullptr);
}
