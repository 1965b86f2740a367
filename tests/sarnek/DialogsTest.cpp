/*
 * Opens the login and about dialogs and the search window's message box, then checks their texts,
 * the values read back and their dark look. A modal dialog blocks its caller, so it is filled in
 * and answered from inside its own event loop, by a timer set beforehand or by AnswerModal. Some
 * pictures are saved along the way for viewing.
 */
#include "SearchLoginDlg.h"

#include "ModalAnswer.h"
#include "SearchDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

namespace {

// The folder lies beside the binary folder and is made on first use; one that already exists is no
// error.
void SaveShot(QWidget* widget, const char* name)
{
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(folder);
    widget->grab().save(QString::fromStdString(folder + "/" + name));
}

} // namespace

TEST(SearchLoginDlg, FilledMaskedAndReadBack)
{
    CSearchLoginDlg dlg;
    dlg.m_strUser = "admin";
    dlg.m_strPassword = "s3cret";
    dlg.m_strAddress = "127.0.0.1";
    dlg.m_nPort = 3007;
    // A zero timer fires once exec runs its event loop, when the edits have been filled from the
    // members.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dlg.Edit(1000)->text(), "admin");
        EXPECT_EQ(dlg.Edit(1001)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dlg.Edit(1003)->text(), "3007");
        SaveShot(&dlg, "sarnek-login.png");
        dlg.Edit(1003)->setText("4000x");
        dlg.Edit(1002)->setText("10.0.0.2");
        dlg.accept();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    // The port is read from the leading digits, so "4000x" gives 4000.
    EXPECT_EQ(dlg.m_nPort, 4000);
    EXPECT_EQ(dlg.m_strAddress, "10.0.0.2");
    EXPECT_EQ(dlg.m_strPassword, "s3cret");
    EXPECT_EQ(dlg.windowTitle(), "Search Information");
}

TEST(SearchLoginDlg, AnEmptyPortReadsAsZeroAndCancelKeepsNothing)
{
    CSearchLoginDlg dlg;
    dlg.m_nPort = 3007;
    QTimer::singleShot(0, [&] {
        dlg.Edit(1003)->clear();
        dlg.reject();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    // Cancel leaves the members as they were, though the edit had already been cleared.
    EXPECT_EQ(dlg.m_nPort, 3007);
    QTimer::singleShot(0, [&] {
        dlg.Edit(1003)->clear();
        dlg.accept();
    });
    dlg.exec();
    EXPECT_EQ(dlg.m_nPort, 0);
}

TEST(SearchAboutDlg, ShowsNameAndButton)
{
    CSearchAboutDlg about;
    about.show();
    QApplication::processEvents();
    SaveShot(&about, "sarnek-about.png");
    auto buttons = about.findChildren<QPushButton*>();
    // Stops here if the count is wrong, since the next line indexes the list.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QString::fromUtf8("확인"));
}

// Sarnek's boxes and dialogs wear its skin's dark look, as its window does.
TEST(SarnekLook, BoxesAndDialogsAreDarkLikeTheWindow)
{
    tagSEARCHCOMMANDLINE line;
    line.strAddress = "10.1.2.3";
    CSearchDlg window(line, OSTREL_BIN_DIR);
    std::string said;
    const QImage box = testsupport::AnswerModal<QMessageBox>([&] { window.Hooks().messageBox("Add Error!!!"); },
                                                             [&](QMessageBox* b) {
                                                                 // The text is copied before accept, as the box may
                                                                 // be gone once the call returns.
                                                                 said = b->text().toStdString();
                                                                 b->accept();
                                                             });
    EXPECT_EQ(said, "Add Error!!!");
    // Mean grey runs from 0 for black to 255 for white, so below 90 the box is mostly dark.
    EXPECT_LT(testsupport::MeanGrey(box), 90) << "a light box";
    const std::string folder = std::string(OSTREL_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(folder);
    box.save(QString::fromStdString(folder + "/sarnek-box-look.png"));

    CSearchLoginDlg login;
    CSearchAboutDlg about;
    // Shown without exec, so nothing blocks and no answer is needed; the events are handled before
    // the picture is taken.
    for (QDialog* dialog : std::initializer_list<QDialog*>{&login, &about}) {
        dialog->show();
        QApplication::processEvents();
        EXPECT_LT(testsupport::MeanGrey(dialog->grab().toImage()), 90) << dialog->metaObject()->className();
        dialog->hide();
    }
    SaveShot(&login, "sarnek-login-look.png");
}
