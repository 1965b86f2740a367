// The event-action editor with real widgets and clicks: what each event
// source offers, the relay boxes, the lists and what OK stores from them,
// presets by protocol, Cancel leaving the record alone, and the wave preview.

#include "DevicesTestSupport.h"
#include "EventActionDlg.h"
#include "EventActionModel.h"
#include "FakeWaveBackend.h"
#include "PulseServer.h"
#include "QtWaveBackend.h"
#include "SettingStore.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "SkinSlider.h"
#include "WaveFixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <climits>
#include <cstring>

using namespace devicestest;
using namespace eventaction;

namespace {

// Builds a record with all its sub-records filled, so a test can change one field and leave the
// rest at known values. The text fields are fixed arrays filled with strcpy, so a text put here
// has to fit its field with its terminator.
tagEVENTACTION FullRecord()
{
    // Value-initialising leaves every optional sub-record empty; a test that wants a record
    // without actions starts from this same state.
    tagEVENTACTION r{};
    r.nUseSchedule = 1;
    r.pGeneral = tagACTIONGENERAL{0x3F, 1, 10, 20, 10000};
    r.pRelay = tagACTIONRELAY{0x5, 7000};
    tagACTIONMAIL mail{};
    std::strcpy(mail.szSubject, "Door");
    std::strcpy(mail.szBody, "Opened");
    mail.nSendInterval = 60000;
    mail.nAttachImage = 1;
    r.pMail = mail;
    tagACTIONSOUND sound{};
    std::strcpy(sound.szPhone[0], "0123");
    std::strcpy(sound.szPhone[1], "0456");
    std::strcpy(sound.szWaveFile, "C:\\sound\\bell.wav");
    // Play time is held in seconds, while the dial interval, like the dwell time and the mail
    // interval, is held in milliseconds, so 60000 below is one minute.
    sound.nPlayTime = 20;
    sound.nDialInterval = 60000;
    r.pSound = sound;
    // Cameras come first, then presets, paired by position. Both are zero-based and -1 means none,
    // so only row 0 is in use: camera index 0 with preset index 3.
    r.pPresets = tagACTIONPRESET{{0, -1, -1, -1, -1}, {3, -1, -1, -1, -1}};
    return r;
}

class EventActionDlg : public PopupTest {
protected:
    // Configures a fresh dialog completely before opening it, then lets the step act on it while
    // it is open. The step ends by clicking OK or Cancel, and the dialog's result is returned. The
    // relay count is read from theApp here, so a test has to set it before the call. After OK the
    // record holds what was stored.
    int RunDialog(tagEVENTACTION& record, int mode, std::function<void(CEventActionDlg&)> step, int hasCamera = 1,
                  int kind = 0, int mail = 1)
    {
        CEventActionDlg dialog;
        dialog.SetRelayCount(theApp.m_nRelayCount);
        dialog.SetMode(mode);
        dialog.SetHasCamera(hasCamera);
        dialog.SetEventKind(kind);
        dialog.SetMailEnabled(mail);
        dialog.SetAction(&record);
        return Run<CEventActionDlg>(dialog, std::move(step));
    }
    // Tabs count from 0. The tests use 1 for relays, 2 for mail, 3 for presets and 4 for sound.
    static void Tab(CEventActionDlg& d, int tab) { Click(&d, CEventActionDlg::kFirstTab + tab); }
};

} // namespace

// ---- Rules without a window --------------------------------------------------

TEST(EventActionModel, ExactMatchOfTheSecondsLists)
{
    // Entry is the position in the list, or -1 when the value is not in it. There is no rounding
    // to a neighbour: 6 does not become 5, and 24 does not become 20.
    const struct {
        int value;
        int entry;
    } cases[] = {{1, -1}, {2, -1}, {6, -1}, {12, -1}, {24, -1}, {5, 0}, {10, 1}, {120, 7}, {600, 11}, {0, -1}, {-5, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindEntry(SecondsValues(), c.value), c.entry) << c.value;
    EXPECT_EQ(FindEntry(SendIntervalValues(), 45000), -1);
    // Send intervals are in milliseconds: 180000 is 3 minutes, the fourth caption below, hence
    // position 3.
    EXPECT_EQ(FindEntry(SendIntervalValues(), 180000), 3);
    EXPECT_EQ(SendIntervalCaptions("s", "min"),
              (std::vector<std::string>{"30 s", "1 min", "2 min", "3 min", "5 min", "10 min"}));
}

TEST(EventActionModel, RelayBoxesFourToARow)
{
    // Only the width of 80 and height of 22 show up in the expected rectangles; the positions come
    // from the grid.
    const win::RECT box{0, 0, 80, 22};
    // The grid starts at 48, 180, with columns 82 apart (the width plus a gap of 2) and rows 40
    // apart. Index 5 is row 1, column 1: left 48 + 82 = 130, top 180 + 40 = 220. Index 15 is row
    // 3, column 3: left 48 + 246 = 294, top 180 + 120 = 300.
    const struct {
        int index;
        win::RECT rect;
    } cases[] = {{0, {48, 180, 128, 202}}, {1, {130, 180, 210, 202}}, {3, {294, 180, 374, 202}},
                 {4, {48, 220, 128, 242}}, {5, {130, 220, 210, 242}}, {15, {294, 300, 374, 322}}};
    for (const auto& c : cases) {
        const win::RECT r = RelayBoxRect(c.index, box);
        EXPECT_EQ(r.left, c.rect.left) << c.index;
        EXPECT_EQ(r.top, c.rect.top) << c.index;
        EXPECT_EQ(r.right, c.rect.right) << c.index;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.index;
    }
    // Rows round up, so 6 relays need 2 rows, and the result stays within 0 to 4 for counts that
    // are negative or above 16.
    const int counts[][2] = {{-3, 0}, {0, 0}, {4, 1}, {6, 2}, {16, 4}, {17, 4}, {40, 4}};
    for (const auto& c : counts)
        EXPECT_EQ(RelayRows(c[0]), c[1]) << c[0];
    EXPECT_EQ(ClampRelayCount(40), 16) << "box ids would run into 9580 and 9581";
}

TEST(EventActionModel, CamerasAndPresetsOffered)
{
    // 4, 6, 8, 16 and 32 channels offer as many cameras. The other counts tried, 12 and 24 among
    // them, fall back to 4 rather than to the nearest size.
    const int channels[][2] = {{4, 4}, {6, 6}, {8, 8}, {12, 4}, {16, 16}, {24, 4}, {32, 32}, {0, 4}};
    for (const auto& c : channels)
        EXPECT_EQ(PtzCameraCount(c[0]), c[1]) << c[0];
    // The count leaves out the list's leading entry for no preset, so 20 here is a list of 21 in
    // the dialog. Protocol 14 has its own limit of 20 even with the presets flag off. Remote mode
    // gives 999 whatever the protocol, but disabled, so that a stored preset can still be shown.
    const struct {
        bool chosen;
        int protocol;
        bool remote;
        bool presets;
        int count;
        bool enabled;
    } cases[] = {
        {true, 14, false, false, 20, true},  {true, 1, false, true, 999, true}, {true, 0, false, false, 0, false},
        {true, -1, false, false, 0, false},  {false, 14, false, false, 0, false}, {true, 14, true, false, 999, false},
        {true, 1, true, true, 999, false},
    };
    for (const auto& c : cases) {
        const tagPRESETCHOICE choice = PresetChoice(c.chosen, c.protocol, c.remote, c.presets);
        EXPECT_EQ(choice.nCount, c.count) << c.protocol << " remote " << c.remote;
        EXPECT_EQ(choice.bEnabled, c.enabled) << c.protocol << " remote " << c.remote;
    }
}

// ---- The dialog -----------------------------------------------------------------

TEST_F(EventActionDlg, WhatEachEventSourceOffers)
{
    // Every sub-record present, so only the source restricts.
    const struct {
        // One row per source: the ids in "on" must be enabled and those in "off" disabled. An id
        // in neither list is not checked for that row. The two MODE_SENSOR rows differ only in
        // hasCamera, and the MODE_CAMERA row of kind 6 differs from kind 0 in losing 9518.
        int mode, hasCamera, kind;
        bool remote;
        std::vector<int> on, off;
    } cases[] = {
        {MODE_DISK, 0, 0, false, {9512, 9513, 9533, 9534}, {9514, 9515, 9516, 9517, 9518, 9519, 9539, 9560, 9543, 9548}},
        {MODE_LOSS, 0, 0, false, {9512, 9560, 9543, 9533}, {9514, 9518, 9519, 9539, 9581}},
        {MODE_CAMERA, 1, 0, false, {9514, 9515, 9516, 9517, 9518, 9519, 9539, 9560, 9543, 9581, 9520}, {9548}},
        {MODE_CAMERA, 1, 6, false, {9514, 9517, 9519, 9539}, {9518}},
        {MODE_SENSOR, 0, 0, false, {9518, 9539, 9560}, {9514, 9515, 9516, 9517, 9519, 9520, 9581}},
        {MODE_SENSOR, 1, 0, false, {9514, 9518, 9519, 9539, 9581}, {}},
        {MODE_STARTUP, 0, 0, false, {9504, 9505, 9538, 9540}, {9503, 9506, 9507, 9539, 9542}},
        {MODE_TEXTRULE, 0, 0, false, {9512, 9560}, {9514, 9518, 9519, 9539}},
        {MODE_CAMERA, 1, 0, true, {9514, 9522}, {9560, 9533, 9534, 9543, 9548}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " camera " + std::to_string(c.hasCamera) + " kind " +
                     std::to_string(c.kind) + (c.remote ? " remote" : ""));
        // Set on each pass, not just for the remote row, because theApp outlives the dialog and a
        // mode left from an earlier row would change what is enabled.
        theApp.m_nStartMode = c.remote ? START_MODE_REMOTE : START_MODE_MANUAL;
        tagEVENTACTION record = FullRecord();
        RunDialog(
            record, c.mode,
            [&c](CEventActionDlg& d) {
                for (int id : c.on)
                    EXPECT_TRUE(Enabled(&d, id)) << id;
                for (int id : c.off)
                    EXPECT_FALSE(Enabled(&d, id)) << id;
                Click(&d, CEventActionDlg::kCancel);
            },
            c.hasCamera, c.kind);
    }
}

TEST_F(EventActionDlg, RelayBoxesForTheRelayCount)
{
    // 6 leaves the last row of boxes part filled, and 20 goes past the 16 boxes the dialog can
    // hold.
    for (int count : {0, 4, 6, 16, 20}) {
        SCOPED_TRACE(count);
        theApp.m_nRelayCount = count;
        tagEVENTACTION record = FullRecord();
        RunDialog(record, MODE_CAMERA, [count](CEventActionDlg& d) {
            const int shown = std::min(count, 16);
            EXPECT_EQ(d.GetRelayCount(), shown);
            // Adding 3 before dividing rounds up: 6 relays give 9 / 4 = 2 rows, and 0 relays give
            // none.
            EXPECT_EQ(d.GetRelayRows(), (shown + 3) / 4);
            win::RECT box{};
            Vinchar_GetItemRect(CEventActionDlg::kFirstRelay, &box, 1);
            for (int i = 0; i < 16; ++i) {
                CSkinButton* relay = d.GetButton(CEventActionDlg::kFirstRelay + i);
                // Boxes past the count are not created at all, so the lookup has to give null for
                // them. The check is fatal because the lines below use the pointer.
                ASSERT_EQ(relay != nullptr, i < shown) << i;
                if (!relay)
                    continue;
                // The expected place comes from the same function as the fixed figures in
                // RelayBoxesFourToARow, so this part shows that the dialog applies it to its own
                // box size.
                const win::RECT want = RelayBoxRect(i, box);
                EXPECT_EQ(relay->geometry(), QRect(want.left, want.top, want.right - want.left, want.bottom - want.top));
                EXPECT_EQ(relay->GetWindowText(), "Relay " + std::to_string(i + 1));
                EXPECT_FALSE(relay->isVisible()) << "relays live on their own tab";
            }
            Tab(d, 1);
            if (shown > 0) {
                EXPECT_TRUE(d.GetButton(CEventActionDlg::kFirstRelay)->isVisible());
                // Bit n of the mask is box n, so 0x5 ticks the first and third boxes.
                EXPECT_EQ(d.GetButton(CEventActionDlg::kFirstRelay)->GetCheck(), BST_CHECKED) << "mask 0x5";
            }
            // The relay-in-use box is never one of the relay boxes.
            EXPECT_EQ(GetDlgItem(&d, CEventActionDlg::kUseRelay), d.GetButton(CEventActionDlg::kUseRelay));
            Click(&d, CEventActionDlg::kCancel);
        });
    }
}

TEST_F(EventActionDlg, CameraListsFollowTheChannelCount)
{
    // Each list has one entry more than the cameras offered, for no camera: 4 channels give 5
    // entries, 12 fall back to 4 cameras and also give 5, and 32 give 33.
    for (const auto& [channels, entries] : {std::pair{4, 5}, std::pair{12, 5}, std::pair{32, 33}}) {
        SCOPED_TRACE(channels);
        theApp.m_nChannelCount = channels;
        tagEVENTACTION record = FullRecord();
        // The binding is captured through an initialiser because a structured binding cannot be
        // captured by plain name before C++20.
        RunDialog(record, MODE_CAMERA, [entries = entries](CEventActionDlg& d) {
            for (int row = 0; row < 5; ++row) {
                CSkinCombo* list = d.GetCombo(CEventActionDlg::kFirstPtzCamera + row);
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->GetCount(), entries);
                // Entry 0 is the text for no camera and entry 1 is camera 1, so a list position is
                // the zero-based camera index plus one.
                EXPECT_EQ(list->GetLBText(0), Vinchar_GetText(169, 1));
                EXPECT_EQ(list->GetLBText(1), std::string(Vinchar_GetText(170, 1)) + " 1");
            }
            Click(&d, CEventActionDlg::kCancel);
        });
    }
}

TEST_F(EventActionDlg, SecondsListsSelectOnlyTheirExactValueAndOkKeepsTheRest)
{
    // Without a selection, OK has nothing to take from the list and must keep the stored number:
    // 24 seconds shows as blank and is still 24 afterwards. The listed values 5 and 120 go through
    // the same path as a control.
    const struct {
        int stored;   // play time and dwell seconds, dial interval seconds
        int entry;    // -1: no selection
        int storedOut;
    } cases[] = {{1, -1, 1}, {2, -1, 2}, {24, -1, 24}, {5, 0, 5}, {120, 7, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        tagEVENTACTION record = FullRecord();
        record.pSound->nPlayTime = c.stored;
        // The dial interval and dwell time are multiplied by 1000 because they are stored in
        // milliseconds, although their lists show seconds like the play time's.
        record.pSound->nDialInterval = c.stored * 1000;
        record.pGeneral->nDwellTime = c.stored * 1000;
        RunDialog(record, MODE_CAMERA, [&c](CEventActionDlg& d) {
            for (int id : {CEventActionDlg::kPlayTime, CEventActionDlg::kDialInterval, CEventActionDlg::kDwell}) {
                EXPECT_EQ(d.GetCombo(id)->GetCurSel(), c.entry) << id;
                if (c.entry >= 0) {
                    EXPECT_EQ(d.GetCombo(id)->GetLBText(c.entry), std::to_string(c.stored));
                }
            }
            Click(&d, CEventActionDlg::kOk);
        });
        EXPECT_EQ(record.pSound->nPlayTime, c.storedOut);
        EXPECT_EQ(record.pSound->nDialInterval, c.storedOut * 1000);
        EXPECT_EQ(record.pGeneral->nDwellTime, c.storedOut * 1000);
    }
    // Picking an entry stores it.
    tagEVENTACTION record = FullRecord();
    // 3 is not in the list, so the dialog opens without a selection and the 240 stored below can
    // only come from the pick.
    record.pSound->nPlayTime = 3;
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        Tab(d, 4);
        Pick(d, CEventActionDlg::kPlayTime, 8);
        // Position 2 is 20 seconds, which is stored as 20000 milliseconds.
        Pick(d, CEventActionDlg::kDialInterval, 2);
        Click(&d, CEventActionDlg::kOk);
    });
    EXPECT_EQ(record.pSound->nPlayTime, 240);
    EXPECT_EQ(record.pSound->nDialInterval, 20000);
}

TEST_F(EventActionDlg, TickingSoundOnARecordWithoutItStoresTenSeconds)
{
    // All sub-records are missing, so ticking the sound box has to create one in the working
    // record before the phone fields can be used.
    tagEVENTACTION record{};
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        Tab(d, 4);
        EXPECT_FALSE(Enabled(&d, CEventActionDlg::kPhone1));
        Click(&d, CEventActionDlg::kUseSound);
        EXPECT_TRUE(Enabled(&d, CEventActionDlg::kPhone1));
        // The values right after the tick and those after OK differ, so both are pinned: the
        // working record starts with 20 seconds, while OK stores 10 seconds, which is position 1
        // in the seconds list.
        EXPECT_EQ(d.GetWorkingRecord().pSound->nPlayTime, 20);
        EXPECT_EQ(d.GetWorkingRecord().pSound->nDialInterval, 20000);
        Click(&d, CEventActionDlg::kOk);
    });
    ASSERT_TRUE(record.pSound);
    EXPECT_EQ(record.pSound->nPlayTime, 10);
    EXPECT_EQ(record.pSound->nDialInterval, 10000);
    EXPECT_FALSE(record.pGeneral) << "no general action ticked";
}

TEST_F(EventActionDlg, AnUnlistedSendIntervalShowsTheFirstEntryAndOkStoresIt)
{
    tagEVENTACTION record = FullRecord();
    // 45000 lies between the listed 30 seconds and 1 minute. Unlike the seconds lists, which then
    // show no selection and keep the number, this list shows its first entry, and OK replaces the
    // stored value with 30000.
    record.pMail->nSendInterval = 45000;
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        EXPECT_EQ(d.GetCombo(CEventActionDlg::kSendInterval)->GetCurSel(), 0);
        EXPECT_EQ(d.GetCombo(CEventActionDlg::kSendInterval)->GetLBText(0),
                  std::string("30 ") + Vinchar_GetText(63, 1));
        Click(&d, CEventActionDlg::kOk);
    });
    EXPECT_EQ(record.pMail->nSendInterval, 30000);
}

TEST_F(EventActionDlg, StartUpOpensOnTheMailTab)
{
    tagEVENTACTION record{};
    RunDialog(
        record, MODE_STARTUP,
        [](CEventActionDlg& d) {
            // No tab has been clicked yet: for this source the dialog itself opens on tab 2, and
            // button 9505 is the one checked.
            EXPECT_EQ(d.GetTab(), 2);
            EXPECT_EQ(d.GetButton(9505)->GetCheck(), BST_CHECKED);
            EXPECT_EQ(d.GetButton(9503)->GetCheck(), BST_UNCHECKED);
            EXPECT_TRUE(d.GetButton(CEventActionDlg::kUseMail)->isVisible());
            EXPECT_FALSE(d.GetButton(9512)->isVisible());
            // The five tab buttons. Just the relay and mail tabs can be reached for this source.
            for (int id = 9503; id <= 9507; ++id)
                EXPECT_EQ(Enabled(&d, id), id == 9504 || id == 9505) << id;
            // Ticking the mail keeps attach and interval off for this source.
            Click(&d, CEventActionDlg::kUseMail);
            EXPECT_TRUE(Enabled(&d, CEventActionDlg::kSubject));
            EXPECT_FALSE(Enabled(&d, CEventActionDlg::kAttach));
            EXPECT_FALSE(Enabled(&d, CEventActionDlg::kSendInterval));
            Click(&d, CEventActionDlg::kOk);
        },
        0);
    ASSERT_TRUE(record.pMail);
    // The interval list stayed disabled, yet the new mail record still gets a listed value, the 30
    // seconds of the first entry.
    EXPECT_EQ(record.pMail->nSendInterval, 30000);
}

// A subject typed past its field is cut in the edit as it is typed: the edit
// shows what OK stores, and the user is told once, not at every key.
TEST_F(EventActionDlg, ALongSubjectIsCutInTheEditAndToldOnce)
{
    tagEVENTACTION record = FullRecord();
    // Emptied so that the typed letters are the whole text and the cut falls at exactly 78.
    record.pMail->szSubject[0] = '\0';
    // 12 letters more than the field takes. If each surplus key raised a message there would be 12
    // of them, while the test expects one.
    const std::string typed(90, 's');
    RunDialog(record, MODE_CAMERA, [&typed](CEventActionDlg& d) {
        Tab(d, 2);
        QTest::keyClicks(d.GetEdit(CEventActionDlg::kSubject)->LineEdit(), QString::fromStdString(typed));
        // Read before OK, so the cut must have happened in the edit and not at saving.
        EXPECT_EQ(d.GetEdit(CEventActionDlg::kSubject)->GetWindowText(), typed.substr(0, 78));
        Click(&d, CEventActionDlg::kOk);
    });
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("78"), std::string::npos) << messages[0];
    EXPECT_EQ(std::string(record.pMail->szSubject), typed.substr(0, 78));
}

TEST_F(EventActionDlg, ALongPhoneNumberIsCutToTwentyEight)
{
    tagEVENTACTION record = FullRecord();
    record.pSound->szPhone[2][0] = '\0';
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        Tab(d, 4);
        // Two digits over the limit, which is enough to show that the second surplus key raises no
        // second message.
        QTest::keyClicks(d.GetEdit(CEventActionDlg::kPhone3)->LineEdit(), QString(30, QLatin1Char('7')));
        EXPECT_EQ(d.GetEdit(CEventActionDlg::kPhone3)->GetWindowText(), std::string(28, '7'));
        // The working record follows the typing, so it holds the cut number before OK is clicked.
        EXPECT_EQ(std::string(d.GetWorkingRecord().pSound->szPhone[2]), std::string(28, '7'));
        Click(&d, CEventActionDlg::kOk);
    });
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages().front().find("28"), std::string::npos);
    EXPECT_EQ(std::string(record.pSound->szPhone[2]), std::string(28, '7'));
}

// Texts pasted into the subject and the message: the settings file ends a
// value at its first line break, so the lines are joined in the edit, which
// then shows what is saved, and a paste too long is cut where it went in.
TEST_F(EventActionDlg, PastedTextsShowWhatIsSaved)
{
    const std::string joined = CSkinEdit::kMsgOneLine;
    // The expected message is built from the program's own text with the limit of 78 filled in, so
    // the test does not depend on the wording.
    const std::string cut = FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 78);
    // "before" is the subject the edit starts with; the body rows do not use it, since their paste
    // replaces the whole text. "shown" is expected both in the edit and in the saved record.
    struct Row {
        int id;
        const char* before;
        QString pasted;
        std::string shown;
        std::vector<std::string> messages;
    };
    // A line break becomes one space, with CR LF counting as a single break and a trailing break
    // leaving a trailing space. In the third row "Door" takes 4 of the 78 places, so 74 of the 100
    // pasted letters remain.
    const Row rows[] = {
        {CEventActionDlg::kSubject, "", QStringLiteral("Door\nopened\r\nat night"), "Door opened at night", {joined}},
        {CEventActionDlg::kBody, "", QStringLiteral("Line one\nLine two\n"), "Line one Line two ", {joined}},
        {CEventActionDlg::kSubject, "Door", QString(100, QLatin1Char('x')), "Door" + std::string(74, 'x'), {cut}},
        {CEventActionDlg::kBody, "", QStringLiteral("short"), "short", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        // Messages pile up over the rows, so the number so far is kept and only the later ones are
        // compared with this row's.
        const std::size_t before = Messages().size();
        tagEVENTACTION record = FullRecord();
        std::strcpy(record.pMail->szSubject, r.id == CEventActionDlg::kSubject ? r.before : "Door");
        RunDialog(record, MODE_CAMERA, [&](CEventActionDlg& d) {
            Tab(d, 2);
            CSkinEdit* edit = d.GetEdit(r.id);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            QGuiApplication::clipboard()->setText(r.pasted);
            // The subject is a single-line edit and the body a multi-line one, for which
            // LineEdit() gives null. The subject's cursor is moved to the end so the paste follows
            // "Door"; the body's text is selected so the paste replaces the "Opened" from
            // FullRecord.
            if (edit->LineEdit()) {
                edit->LineEdit()->end(false);
                edit->LineEdit()->paste();
            } else {
                edit->TextEdit()->selectAll();
                edit->TextEdit()->paste();
            }
            EXPECT_EQ(edit->GetWindowText(), r.shown);
            // One picture is enough, so it is taken just for the body row whose lines were joined.
            if (r.id == CEventActionDlg::kBody && !r.messages.empty()) {
                EXPECT_TRUE(harnixtest::SaveScreenshot(d, "popup-event-action-joined.png"));
            }
            Click(&d, CEventActionDlg::kOk);
        });
        const std::vector<std::string> all = Messages();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), r.messages);
        const char* saved = r.id == CEventActionDlg::kSubject ? record.pMail->szSubject : record.pMail->szBody;
        EXPECT_EQ(std::string(saved), r.shown);
    }
}

// The pop-up position holds what an int holds, negative included: a number
// beyond shows as the nearer end, with the range named, and OK stores what the
// fields show.
TEST_F(EventActionDlg, ThePopupPositionKeepsToAnIntAndStoresWhatItShows)
{
    const std::string above = "The number must be from -2147483648 to 2147483647; it has been set to 2147483647.";
    const std::string below = "The number must be from -2147483648 to 2147483647; it has been set to -2147483648.";
    struct Row {
        const char* x;
        const char* y;
        const char* shownY;
        int storedX, storedY;
        std::vector<std::string> messages;
    };
    // The third row sits exactly on the upper limit and must pass without a message. In the last
    // row the letter is dropped silently, so "7a" shows and stores 7.
    const Row rows[] = {
        {"-300", "99999999999", "2147483647", -300, INT_MAX, {above}},
        {"-300", "-99999999999", "-2147483648", -300, INT_MIN, {below}},
        {"12", "2147483647", "2147483647", 12, INT_MAX, {}},
        {"0", "7a", "7", 0, 7, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.y);
        const std::size_t before = Messages().size();
        tagEVENTACTION record = FullRecord();
        const int result = RunDialog(record, MODE_CAMERA, [&](CEventActionDlg& d) {
            // Typing inserts at the cursor, so the old number is selected and deleted first;
            // otherwise the new digits would be added to it.
            for (const auto& [id, text] : {std::pair{CEventActionDlg::kPopupX, r.x}, std::pair{CEventActionDlg::kPopupY, r.y}}) {
                QLineEdit* line = d.GetEdit(id)->LineEdit();
                line->selectAll();
                QTest::keyClick(line, Qt::Key_Delete);
                QTest::keyClicks(line, QString::fromLatin1(text));
            }
            EXPECT_EQ(d.GetEdit(CEventActionDlg::kPopupX)->GetWindowText(), r.x);
            EXPECT_EQ(d.GetEdit(CEventActionDlg::kPopupY)->GetWindowText(), r.shownY);
            // The message check is needed because the third row also stores INT_MAX, though
            // nothing was corrected there.
            if (!r.messages.empty() && r.storedY == INT_MAX) {
                EXPECT_TRUE(harnixtest::SaveScreenshot(d, "popup-event-action-position.png"));
            }
            Click(&d, CEventActionDlg::kOk);
        });
        EXPECT_EQ(result, win::IDOK);
        const std::vector<std::string> all = Messages();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), r.messages);
        ASSERT_TRUE(record.pGeneral);
        EXPECT_EQ(record.pGeneral->nPopupX, r.storedX);
        EXPECT_EQ(record.pGeneral->nPopupY, r.storedY);
    }
}

TEST_F(EventActionDlg, CancelLeavesTheRecordAsItWas)
{
    // The clicks below toggle, so the two cases go opposite ways: on the full record they remove
    // sub-records, and on the empty one they add them. Cancel has to discard both.
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full record" : "empty record");
        tagEVENTACTION record = full ? FullRecord() : tagEVENTACTION{};
        const tagEVENTACTION before = record;
        RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
            Tab(d, 1);
            Click(&d, CEventActionDlg::kUseRelay);
            Tab(d, 2);
            Click(&d, CEventActionDlg::kUseMail);
            Tab(d, 3);
            Click(&d, CEventActionDlg::kUsePresets);
            Tab(d, 4);
            Click(&d, CEventActionDlg::kUseSound);
            // On the full record the click above turned the sound off, which disables the phone
            // fields. A second click turns it on again so that there is something to type into.
            if (!Enabled(&d, CEventActionDlg::kPhone1))
                Click(&d, CEventActionDlg::kUseSound);
            QTest::keyClicks(d.GetEdit(CEventActionDlg::kPhone1)->LineEdit(), QStringLiteral("999"));
            QTest::keyClicks(d.GetEdit(CEventActionDlg::kPhone2)->LineEdit(), QStringLiteral("888"));
            // Shows that the edits did reach the working record; without that, an unchanged record
            // after Cancel would prove nothing.
            EXPECT_NE(d.GetWorkingRecord().pSound, std::nullopt);
            Click(&d, CEventActionDlg::kCancel);
        });
        EXPECT_EQ(record, before);
    }
}

TEST_F(EventActionDlg, OkRoundTripsThroughTheStore)
{
    WriteSettings("[System]\r\nUseEmail=1\r\n");
    tagEVENTACTION record = FullRecord();
    record.pPresets = tagACTIONPRESET{{0, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};
    const int result = RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        Tab(d, 1);
        // The second box is bit 1, and it was clear: 0x5 with 0x2 added gives the 0x7 expected
        // below. The delay was not touched and must stay 7000.
        Click(&d, CEventActionDlg::kFirstRelay + 1);
        Click(&d, CEventActionDlg::kOk);
    });
    EXPECT_EQ(result, win::IDOK);
    EXPECT_EQ(record.pRelay->nRelayValue, 0x7);
    EXPECT_EQ(record.pRelay->nRelayDelay, 7000);
    CSettingStore store;
    store.SetFile(theApp.m_strSettingsFile.c_str(), 0);
    ASSERT_EQ(store.SaveEventAction(EVENT_KIND_MOTION, 2, &record), 1);
    // A second store reads the values back, so they come from the settings file and not from
    // anything the writing store still holds.
    CSettingStore reader;
    reader.SetFile(theApp.m_strSettingsFile.c_str(), 0);
    tagEVENTACTION back{};
    reader.LoadEventAction(EVENT_KIND_MOTION, 2, &back, 1);
    EXPECT_EQ(back, record);
}

TEST_F(EventActionDlg, MailDisabledKeepsTheMailUntouched)
{
    tagEVENTACTION record = FullRecord();
    // A copy of the mail itself, since the dialog works on the record. OK must leave each field
    // equal to it even though the mail controls were disabled.
    const tagACTIONMAIL mail = *record.pMail;
    RunDialog(
        record, MODE_CAMERA,
        [](CEventActionDlg& d) {
            EXPECT_FALSE(Enabled(&d, CEventActionDlg::kUseMail));
            EXPECT_FALSE(Enabled(&d, CEventActionDlg::kSubject));
            Click(&d, CEventActionDlg::kOk);
        },
        1, 0, 0);
    ASSERT_TRUE(record.pMail);
    EXPECT_EQ(*record.pMail, mail);
}

// ---- PTZ presets ------------------------------------------------------------------

class EventActionPresets : public EventActionDlg {
protected:
    void SetUp() override
    {
        EventActionDlg::SetUp();
        // Camera 1: the 1..20 protocol; 2: one that calls presets; 3: one
        // that does not; 4: no PTZ.
        WriteSettings("[Camera1]\r\nPT_USE=1\r\nPT_ID=14\r\n[Camera2]\r\nPT_USE=1\r\nPT_ID=1\r\n"
                      "[Camera3]\r\nPT_USE=1\r\nPT_ID=0\r\n[Camera4]\r\nPT_USE=0\r\nPT_ID=1\r\n");
    }
};

TEST_F(EventActionPresets, PresetListsFollowEachCamerasProtocol)
{
    tagEVENTACTION record{};
    // Rows 0 to 3 use camera indexes 0 to 3, that is the sections Camera1 to Camera4, and the last
    // row has no camera. Row 2 carries preset 7 although its camera's protocol offers none.
    record.pPresets = tagACTIONPRESET{{0, 1, 2, 3, -1}, {4, -1, 7, -1, -1}};
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        EXPECT_EQ(d.GetProtocol(0), 14);
        EXPECT_EQ(d.GetProtocol(1), 1);
        // Camera4 has a protocol number in the file, but PT_USE is 0, so it counts as having none.
        EXPECT_EQ(d.GetProtocol(3), -1);
        // Counts include the entry for no preset: 20 + 1 for protocol 14, 999 + 1 for protocol 1,
        // and that entry alone where no presets are offered.
        const struct {
            int count;
            bool enabled;
            int sel;
        } rows[] = {{21, true, 5}, {1000, true, 0}, {1, false, 0}, {1, false, 0}, {1, false, -1}};
        for (int row = 0; row < 5; ++row) {
            CSkinCombo* list = d.GetCombo(CEventActionDlg::kFirstPtzPreset + row);
            EXPECT_EQ(list->GetCount(), rows[row].count) << row;
            EXPECT_EQ(list->isEnabled(), rows[row].enabled) << row;
        }
        // Entry 0 is no preset, so the stored index 4 is shown at position 5. Captions count from
        // 1, which is why entry 20 reads "20".
        EXPECT_EQ(d.GetCombo(CEventActionDlg::kFirstPtzPreset)->GetCurSel(), 5);
        EXPECT_EQ(d.GetCombo(CEventActionDlg::kFirstPtzPreset)->GetLBText(20), "20");
        // Choosing camera 2 in the last row offers its presets.
        Tab(d, 3);
        // List position 2 is camera index 1, whose protocol offers 999 presets, so the row's
        // preset list must be refilled at once.
        Pick(d, CEventActionDlg::kFirstPtzCamera + 4, 2);
        EXPECT_EQ(d.GetCombo(CEventActionDlg::kFirstPtzPreset + 4)->GetCount(), 1000);
        // Position 12 is stored as index 11, as the entry for no preset takes position 0.
        Pick(d, CEventActionDlg::kFirstPtzPreset + 4, 12);
        Click(&d, CEventActionDlg::kOk);
    });
    EXPECT_EQ(record.pPresets->nCamera[4], 1);
    EXPECT_EQ(record.pPresets->nPreset[4], 11);
    EXPECT_EQ(record.pPresets->nPreset[0], 4);
    EXPECT_EQ(record.pPresets->nPreset[2], 7) << "a disabled list keeps its row";
}

TEST_F(EventActionPresets, RemoteModeOffersEveryPresetButDisablesThem)
{
    theApp.m_nStartMode = START_MODE_REMOTE;
    tagEVENTACTION record{};
    record.pPresets = tagACTIONPRESET{{0, 1, -1, -1, -1}, {4, 9, -1, -1, -1}};
    const tagEVENTACTION before = record;
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        for (int row = 0; row < 2; ++row) {
            // Camera index 0 would offer 20 presets locally. Remote mode shows the full list for
            // both rows, whatever their protocols.
            EXPECT_EQ(d.GetCombo(CEventActionDlg::kFirstPtzPreset + row)->GetCount(), 1000);
            EXPECT_FALSE(d.GetCombo(CEventActionDlg::kFirstPtzPreset + row)->isEnabled());
            EXPECT_FALSE(d.GetCombo(CEventActionDlg::kFirstPtzCamera + row)->isEnabled());
        }
        EXPECT_FALSE(Enabled(&d, CEventActionDlg::kUsePresets));
        Click(&d, CEventActionDlg::kOk);
    });
    // With every preset control disabled, OK must give back the cameras and presets unchanged.
    EXPECT_EQ(record.pPresets, before.pPresets);
}

TEST_F(EventActionPresets, ACameraTheListsDoNotOfferIsKept)
{
    theApp.m_nChannelCount = 12;  // the lists hold four cameras
    tagEVENTACTION record{};
    // Row 0 names camera index 8, which is beyond the four offered but may still be meant, so it
    // is kept. Row 1 holds numbers below -1, which have no meaning and become -1 on OK.
    record.pPresets = tagACTIONPRESET{{8, -7, -1, -1, -1}, {2, -3, -1, -1, -1}};
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        // -1 means no selection here, which differs from position 0, the entry for no camera, that
        // row 1 shows. The difference lets OK keep an unlisted camera instead of clearing it.
        EXPECT_EQ(d.GetCombo(CEventActionDlg::kFirstPtzCamera)->GetCurSel(), -1);
        EXPECT_TRUE(d.GetCombo(CEventActionDlg::kFirstPtzCamera)->isEnabled());
        EXPECT_FALSE(d.GetCombo(CEventActionDlg::kFirstPtzPreset)->isEnabled()) << "no camera, no presets";
        EXPECT_EQ(d.GetCombo(CEventActionDlg::kFirstPtzCamera + 1)->GetCurSel(), 0) << "below -1 shows as none";
        Click(&d, CEventActionDlg::kOk);
    });
    EXPECT_EQ(record.pPresets->nCamera[0], 8);
    EXPECT_EQ(record.pPresets->nPreset[0], 2);
    EXPECT_EQ(record.pPresets->nCamera[1], -1);
    EXPECT_EQ(record.pPresets->nPreset[1], -1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_GE(record.pPresets->nCamera[k], -1);
        EXPECT_GE(record.pPresets->nPreset[k], -1);
    }
}

TEST_F(EventActionPresets, TheProtocolTableComesFromTheFile)
{
    tagEVENTACTION record{};
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        // Written while the dialog is open: it read the file when it opened.
        WriteSettings("[Camera1]\r\nPT_USE=0\r\n");
        // Still the value from SetUp, as the table is not read again while the dialog is open.
        EXPECT_EQ(d.GetProtocol(0), 14);
        EXPECT_EQ(d.GetProtocol(16), -1) << "beyond the channel count";
        Click(&d, CEventActionDlg::kCancel);
    });
}

// ---- The wave preview ---------------------------------------------------------------

class EventActionWave : public EventActionDlg {
protected:
    // Puts a fake sound device in place of the real one and writes the wave file that FullRecord
    // names. The path under drives/c has to match C:\sound\bell.wav, or the previews would fail
    // for lack of a file.
    void SetUp() override
    {
        EventActionDlg::SetUp();
        m_pBackend = std::make_shared<win::CFakeWaveBackend>(1, 1);
        win::SetWaveBackend(m_pBackend);
        testsupport::WriteFile("drives/c/sound/bell.wav", [] {
            const wavefixture::Bytes b = wavefixture::Simple(800);  // 0.1 s
            return std::string(b.begin(), b.end());
        }());
    }
    void TearDown() override
    {
        // The fake is taken out again so that later tests do not play through it.
        win::SetWaveBackend(nullptr);
        EventActionDlg::TearDown();
    }
    // Play, OK and Cancel must change together. This is not the opposite of PlayButtonsDisabled:
    // if just some of the three are enabled, both give false.
    static bool PlayButtonsEnabled(CEventActionDlg& d)
    {
        return Enabled(&d, CEventActionDlg::kPlay) && Enabled(&d, CEventActionDlg::kOk) &&
               Enabled(&d, CEventActionDlg::kCancel);
    }
    static bool PlayButtonsDisabled(CEventActionDlg& d)
    {
        return !Enabled(&d, CEventActionDlg::kPlay) && !Enabled(&d, CEventActionDlg::kOk) &&
               !Enabled(&d, CEventActionDlg::kCancel);
    }
    // Shared with the wave layer, so a test can complete or fail the output while the dialog is
    // using it.
    std::shared_ptr<win::CFakeWaveBackend> m_pBackend;
};

TEST_F(EventActionWave, PlayDisablesTheButtonsUntilTheFileHasPlayed)
{
    tagEVENTACTION record = FullRecord();
    RunDialog(record, MODE_CAMERA, [this](CEventActionDlg& d) {
        Tab(d, 4);
        Click(&d, CEventActionDlg::kPlay);
        // The fake finishes a buffer only when told to, so the playing state holds still while it
        // is checked.
        EXPECT_TRUE(PlayButtonsDisabled(d));
        ASSERT_EQ(m_pBackend->WrittenOut().size(), 1u);
        // The whole sound goes out in one buffer: 800 samples of one byte each, or 0.1 s at 8000 a
        // second.
        EXPECT_EQ(m_pBackend->WrittenOut()[0].size(), 800u);
        EXPECT_TRUE(d.IsWatchdogRunning());
        ASSERT_TRUE(m_pBackend->CompleteNextOut());
        // The end of the sound is waited for by polling, since the dialog need not have handled it
        // when the completing call returns.
        EXPECT_TRUE(harnixtest::WaitUntil([&d] { return PlayButtonsEnabled(d); }));
        EXPECT_FALSE(d.GetWavePlayer().IsOutputOpen());
        EXPECT_FALSE(d.IsWatchdogRunning());
        Click(&d, CEventActionDlg::kOk);
    });
}

TEST_F(EventActionWave, ADeviceThatNeverReportsIsEndedByTheWatchdog)
{
    tagEVENTACTION record = FullRecord();
    RunDialog(record, MODE_CAMERA, [this](CEventActionDlg& d) {
        Tab(d, 4);
        Click(&d, CEventActionDlg::kPlay);
        // The buffer is never completed in this test, so only the watchdog can bring the buttons
        // back.
        EXPECT_TRUE(PlayButtonsDisabled(d));
        // 0.1 s of sound plus the grace time.
        EXPECT_TRUE(harnixtest::WaitUntil([&d] { return PlayButtonsEnabled(d); }, 15000));
        EXPECT_FALSE(d.GetWavePlayer().IsOutputOpen());
        EXPECT_FALSE(m_pBackend->IsOutOpen());
        Click(&d, CEventActionDlg::kCancel);
    });
}

TEST_F(EventActionWave, FailuresLeaveTheButtonsEnabled)
{
    for (const char* failure : {"open", "write", "file"}) {
        SCOPED_TRACE(failure);
        // Both settings are made on each pass, and 0 clears the failure left by the pass before,
        // so each case fails for one reason only.
        m_pBackend->FailOpen(std::string(failure) == "open" ? win::MMSYSERR_ALLOCATED : 0);
        m_pBackend->FailWrites(std::string(failure) == "write" ? win::MMSYSERR_NOMEM : 0);
        tagEVENTACTION record = FullRecord();
        if (std::string(failure) == "file")
            std::strcpy(record.pSound->szWaveFile, "C:\\sound\\missing.wav");
        RunDialog(record, MODE_CAMERA, [this](CEventActionDlg& d) {
            Tab(d, 4);
            Click(&d, CEventActionDlg::kPlay);
            // Checked straight after the click, without waiting: a failed start must not leave the
            // dialog with buttons that cannot be clicked.
            EXPECT_TRUE(PlayButtonsEnabled(d));
            EXPECT_FALSE(d.GetWavePlayer().IsOutputOpen());
            EXPECT_FALSE(m_pBackend->IsOutOpen());
            Click(&d, CEventActionDlg::kCancel);
        });
    }
}

TEST_F(EventActionDlg, ThePreviewPlaysOnARealSoundServer)
{
    // Declared first so that it outlives the preview; the backend is removed at the end, before
    // the server is destroyed. The plain dialog fixture is used because the wave fixture would
    // install the fake, so the test writes its own file.
    testsupport::CPulseServer server;
    ASSERT_TRUE(server.Started()) << server.Error();
    win::SetWaveBackend(std::make_shared<win::CQtWaveBackend>());
    // A quarter of a second of 8-bit sound.
    const wavefixture::Bytes file = wavefixture::Simple(2000);
    testsupport::WriteFile("drives/c/sound/bell.wav", std::string(file.begin(), file.end()));
    tagEVENTACTION record = FullRecord();
    RunDialog(record, MODE_CAMERA, [](CEventActionDlg& d) {
        Tab(d, 4);
        Click(&d, CEventActionDlg::kPlay);
        EXPECT_FALSE(Enabled(&d, CEventActionDlg::kOk));
        // Played and reported by the device itself, well before the watchdog.
        EXPECT_TRUE(harnixtest::WaitUntil([&d] { return Enabled(&d, CEventActionDlg::kOk); }, 20000));
        EXPECT_FALSE(d.GetWavePlayer().IsOutputOpen());
        Click(&d, CEventActionDlg::kCancel);
    });
    win::SetWaveBackend(nullptr);
}
