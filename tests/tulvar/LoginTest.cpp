// The login to stored profiles, with real clicks and keys.

#include "window/LoginDlg.h"
#include "window/SetupDlg.h"

#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"

#include "TulvarTestSupport.h"
#include "Vinchar.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the login and new-profile windows against a small set of stored profiles, checking what
// ends up on screen and in the profile store. Every fixture test starts from the same three listed
// profiles, and messages land in a list instead of a box. A test sets the last profile first and
// then builds the login, which picks its starting name from it. Slot numbers and list rows differ
// here because one slot is free: slot 2 is row 1 and slot 3 is row 2.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoadTulvarSkin());
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
        // Slots 0..3 with slot 1 deleted: 0, 2, 3 are listed.
        for (const char* name : {"Home", "Shop", "Depot", "Yard"})
            CProfileStore::SaveProfile(-1, name, "Secret");
        // Deleting a slot in the middle leaves a gap, so a mix-up of row and slot shows in the
        // tests. The numbers hold only if the store was empty before the four saves.
        CProfileStore::DeleteProfile(1);
    }
    void TearDown() override
    {
        // The sink captured this fixture, so it must go before the fixture does. The windows are
        // locals of the test bodies and are already destroyed when the skin is unloaded.
        SetMessageSinkForTesting(nullptr);
        Vinchar_UnloadSkin();
    }
    std::vector<std::string> m_messages;
};

} // namespace

TEST_F(LoginTest, ListsLiveSlotsInOrderAndSelectsTheLastProfile)
{
    const struct {
        int last;
        const char* name;
    } cases[] = {{2, "Depot"}, {7, "Home"}, {1, "Home"}};
    // Slot 2 is live and is offered. Slot 7 was never filled and slot 1 was deleted, so both fall
    // back to the first listed profile.
    for (const auto& c : cases) {
        CProfileStore::SetLastProfile(c.last);
        CLoginDlg login;
        QListWidget* list = login.ListPopup()->List();
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Home"));
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Depot"));
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("Yard"));
        EXPECT_EQ(login.NameLabel()->Text(), c.name) << c.last;
    }
}

TEST_F(LoginTest, WrongOrCaseDifferentPasswordsAreRefusedAndEnterLogsIn)
{
    CProfileStore::SetLastProfile(3);
    CLoginDlg login;
    login.show();
    // One differs only in case, one is a letter short and one a letter long, so a comparison that
    // ignores case or stops at the shorter text would let one through.
    for (const char* wrong : {"secret", "Secre", "Secret!"}) {
        login.PasswordEdit()->setText(QString::fromLatin1(wrong));
        QTest::mouseClick(login.Button(1010), Qt::LeftButton);
        EXPECT_TRUE(login.PasswordEdit()->text().isEmpty()) << wrong;
    }
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[0], GetSkinText(1001));
    EXPECT_EQ(login.result(), 0);

    // Key clicks add to what the field holds, so this also relies on the last refusal having
    // emptied it; otherwise the text would be "Secret!Secret".
    QTest::keyClicks(login.PasswordEdit(), QStringLiteral("Secret"));
    QTest::keyClick(&login, Qt::Key_Return);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(login.GetChosenSlot(), 3);
    EXPECT_EQ(CProfileStore::GetLastProfile(), 3);
    EXPECT_FALSE(login.IsHideChecked());

    SaveScreenshot(&login, QStringLiteral("login"));
}

TEST_F(LoginTest, ThePasswordFieldHasItsCaption)
{
    CProfileStore::SetLastProfile(3);
    CLoginDlg login;
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    CLiveSkinLabel* caption = login.PasswordCaption();
    ASSERT_NE(caption, nullptr) << "the password field has no label";
    EXPECT_EQ(caption->Text(), GetSkinText(506));
    EXPECT_TRUE(caption->isVisible());
    // Beside the field, between the name and the field, as tall as a line.
    const QRect field = login.PasswordEdit()->geometry();
    // QRect::bottom() is the last row inside the rectangle: a caption with top 100 and height 20
    // ends at 119. The caption therefore sits above the field and below the name.
    EXPECT_LE(caption->geometry().bottom(), field.top());
    EXPECT_GE(caption->geometry().top(), login.NameLabel()->geometry().bottom());
    EXPECT_GE(caption->height(), caption->fontMetrics().height());
    // The words are painted where the caption lies.
    const QImage shot = login.grab().toImage();
    SaveScreenshot(shot, QStringLiteral("login-password-caption"));
    // The caption's geometry fits the picture directly only while the caption is a direct child of
    // the login and the grab has one pixel per logical unit.
    const QImage area = shot.copy(caption->geometry());
    int bright = 0;
    // Each pixel with a grey value above 160 adds one, so a few stray bright pixels do not pass
    // for painted words.
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            bright += qGray(area.pixel(x, y)) > 160;
    EXPECT_GT(bright, 20);
}

TEST_F(LoginTest, TheListOpensUnderTheNameAndAClickChoosesAProfile)
{
    CProfileStore::SetLastProfile(0);
    CLoginDlg login;
    login.show();
    CProfileListDlg* popup = login.ListPopup();
    QTest::mouseClick(login.Button(1012), Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    const QRect name = login.NameLabel()->geometry();
    // The popup's geometry is in screen coordinates and the label's in those of the login, hence
    // the mapping. A name with top 50 and height 20 puts the popup's first row at 69, the name's
    // last row.
    EXPECT_EQ(popup->geometry().topLeft(), login.mapToGlobal(name.bottomLeft()));
    EXPECT_EQ(popup->width(), name.width());

    // What a person sees: the list over the login.
    const QPoint offset = popup->geometry().topLeft() - login.geometry().topLeft();
    // The picture covers both windows with the login at its origin. A 300x200 login at (100, 100)
    // and a 120x90 popup at (150, 250) give 300x240, with the popup drawn at (50, 150).
    QImage picture(login.geometry().united(popup->geometry()).size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.drawImage(0, 0, login.grab().toImage());
        painter.drawImage(offset, popup->grab().toImage());
    }
    SaveScreenshot(picture, QStringLiteral("login-list"));

    QListWidget* list = popup->List();
    // Item views may put off their layout, so it is forced here before the row's rectangle is
    // read. That rectangle is in viewport coordinates, which is why the viewport gets the click.
    list->doItemsLayout();
    const QRect depot = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, depot.center());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(login.NameLabel()->Text(), "Depot");
}

TEST_F(LoginTest, NewProfileChecksItsFieldsAndBecomesTheLastProfile)
{
    CNewProfileDlg dialog;
    dialog.show();
    dialog.User()->setText(QStringLiteral("Depot"));
    dialog.Password()->setText(QStringLiteral("a"));
    dialog.Confirm()->setText(QStringLiteral("b"));
    SaveScreenshot(&dialog, QStringLiteral("new-profile"));
    // Two things are wrong at once, a taken name and differing passwords. The password message
    // comes first, and the name is reported only once the passwords agree.
    dialog.accept();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], GetSkinText(1358));
    dialog.Confirm()->setText(QStringLiteral("a"));
    dialog.accept();
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], GetSkinText(1355)); // the name exists
    dialog.User()->setText(QStringLiteral("Gate"));
    dialog.Password()->clear();
    dialog.Confirm()->clear();
    dialog.accept(); // empty password: stays open, nothing stored
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(CProfileStore::GetProfileCount(), 3);
    dialog.Password()->setText(QStringLiteral("pw"));
    dialog.Confirm()->setText(QStringLiteral("pw"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(CProfileStore::GetLastProfile(), 1); // the freed slot
    // A login built afterwards starts on the new profile, since accepting stored its slot as the
    // last one.
    CLoginDlg login;
    EXPECT_EQ(login.NameLabel()->Text(), "Gate");
}

TEST(SamePasswordTest, ExactAndCaseSensitive)
{
    EXPECT_TRUE(SamePassword("abc", "abc"));
    EXPECT_FALSE(SamePassword("abc", "ABC"));
    EXPECT_FALSE(SamePassword("abc", "abcd"));
    EXPECT_FALSE(SamePassword("", "a"));
    // Two empty texts count as equal, so refusing an empty password has to be a separate check, as
    // the new-profile window shows.
    EXPECT_TRUE(SamePassword("", ""));
}

TEST_F(LoginTest, EditChecksThePasswordThenOpensTheSetupOfThatProfile)
{
    std::vector<int> setups;
    // Stands in for running the setup window and notes the slot it was asked for. It refers to the
    // local list, so it must be removed before that list goes away.
    SetSetupRunForTesting([&](int slot) {
        setups.push_back(slot);
        return QDialog::Rejected;
    });
    CProfileStore::SetLastProfile(2);
    CLoginDlg login;
    login.show();
    ASSERT_TRUE(login.Button(1017)->isEnabled());
    login.PasswordEdit()->setText(QStringLiteral("secret"));
    QTest::mouseClick(login.Button(1017), Qt::LeftButton);
    EXPECT_TRUE(setups.empty());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], GetSkinText(1001));
    EXPECT_TRUE(login.PasswordEdit()->text().isEmpty());
    login.PasswordEdit()->setText(QStringLiteral("Secret"));
    QTest::mouseClick(login.Button(1017), Qt::LeftButton);
    // Exactly one run, with the slot number 2 and not the row number 1; the refused try added
    // nothing.
    EXPECT_EQ(setups, std::vector<int>{2});
    EXPECT_TRUE(login.isVisible()) << "the login stays for the log-in itself";
    SetSetupRunForTesting(nullptr);
}

TEST_F(LoginTest, EditThatEndsWithOkMakesItsProfileTheLastAndRefillsTheList)
{
    const struct {
        int answer;
        int lastAfter;      // the profile offered at the next start
        const char* shown;  // the name on the login after the setup window
        bool passwordKept;  // the typed password stays only when nothing was refilled
    } cases[] = {{QDialog::Accepted, 3, "Yard", false}, {QDialog::Rejected, 0, "Yard", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Set again in each round, because the accepted round leaves slot 3 as the last profile.
        CProfileStore::SetLastProfile(0);
        int answer = c.answer;
        SetSetupRunForTesting([&](int) { return answer; });
        CLoginDlg login;
        login.show();
        ASSERT_EQ(login.NameLabel()->Text(), "Home");
        // The user picks Yard from the list, types its password and edits it.
        QTest::mouseClick(login.Button(1012), Qt::LeftButton);
        QListWidget* list = login.ListPopup()->List();
        list->doItemsLayout();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        ASSERT_EQ(login.NameLabel()->Text(), "Yard");
        login.PasswordEdit()->setText(QStringLiteral("Secret"));
        QTest::mouseClick(login.Button(1017), Qt::LeftButton);
        EXPECT_EQ(CProfileStore::GetLastProfile(), c.lastAfter);
        EXPECT_EQ(login.NameLabel()->Text(), c.shown) << "the list stays on the profile just edited";
        // The selection is given as a slot: Yard is slot 3 although it is the third row, index 2.
        EXPECT_EQ(login.ListPopup()->GetSelectedSlot(), 3);
        EXPECT_EQ(login.ListPopup()->List()->count(), 3);
        EXPECT_EQ(login.PasswordEdit()->text().isEmpty(), !c.passwordKept);
        EXPECT_TRUE(m_messages.empty());
    }
    SetSetupRunForTesting(nullptr);
}
