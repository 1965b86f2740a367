// Pictures of the device popups and the sensor page as a person sees them,
// saved under the build folder (screenshots/) for review, each checked for
// more than a blank background.

#include "AudioInputDlg.h"
#include "DevicesTestSupport.h"
#include "EventActionDlg.h"
#include "FakeWaveBackend.h"
#include "HolidayDlg.h"
#include "PtzSetupDlg.h"
#include "PtzTourDlg.h"
#include "SensorPage.h"

#include <QDir>
#include <QSet>

#include <cstring>

using namespace devicestest;

namespace {

QString ShotPath(const std::string& name)
{
    const QString folder = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QString::fromStdString(name);
}

int ColourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

void Shoot(QWidget& window, const std::string& name)
{
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    EXPECT_GT(ColourCount(shot), 8) << name;
    EXPECT_TRUE(shot.save(ShotPath(name))) << name;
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
    Run<CEventActionDlg>(dialog, [](CEventActionDlg& d) {
        const char* names[] = {"general", "relay", "email", "ptz", "phone"};
        for (int tab = 0; tab < 5; ++tab) {
            Click(&d, CEventActionDlg::kFirstTab + tab);
            Shoot(d, std::string("event-action-") + names[tab] + ".png");
        }
        Click(&d, CEventActionDlg::kCancel);
    });
    tagEVENTACTION startup{};
    CEventActionDlg start;
    start.SetMode(5);
    start.SetAction(&startup);
    Run<CEventActionDlg>(start, [](CEventActionDlg& d) {
        Shoot(d, "event-action-startup.png");
        Click(&d, CEventActionDlg::kCancel);
    });
}

TEST_F(Screenshots, SensorPage)
{
    WriteSettings("[SYSTEM]\r\nSensorCount=16\r\n[Sensor1]\r\nSENSOR_USE=1\r\nSENSOR_POS=Front door\r\n"
                  "Sen_Camera=0, 3\r\nSensor_Event=1\r\nCheckInterval=1000\r\n");
    CSensorPage page;
    Run<CSensorPage>(page, [](CSensorPage& p) {
        Shoot(p, "page-sensor.png");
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
        Shoot(d, "ptz-setup.png");
        Click(&d, CPtzSetupDlg::kClose);
    });
    CPtzTourDlg tour;
    tour.SetCamera(0);
    QTimer::singleShot(0, &tour, [&tour] {
        (void)QTest::qWaitForWindowExposed(&tour);
        Shoot(tour, "ptz-tour.png");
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
        Shoot(d, "holidays.png");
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
        Shoot(d, "audio-input.png");
        Click(&d, CAudioInputDlg::kClose);
    });
    win::SetWaveBackend(nullptr);
}
