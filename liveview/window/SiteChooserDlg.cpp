/*
 * Lets the user pick one of a profile's sites by key, and shows a one-line notice during a wait.
 * The chooser refills its list from the stored profile pointer at every exec(), so SetProfile()
 * must come first and the profile must stay alive during the run. An accepted choice leaves its
 * row, which equals the site index, for GetChosenSite(). The notice box shares no state with the
 * chooser.
 */
#include "window/SiteChooserDlg.h"

#include "SkinLook.h"
#include "Gdi.h"
#include "SkinMessageBox.h"
#include "app/SkinText.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

CSiteChooserDlg::CSiteChooserDlg(QWidget* parent) : QDialog(parent)
{
    ApplySkinLook(this);
    setWindowTitle(gdi::FromAnsi(GetSkinText(174)));
    auto* layout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("list1012"));
    layout->addWidget(m_pList);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(gdi::FromAnsi(GetSkinText(1324)), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(gdi::FromAnsi(GetSkinText(1325)), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSiteChooserDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSiteChooserDlg::reject);
    // A double-click names its row itself, so it ends through QDialog::accept() and skips the
    // selection check of accept() below.
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_nChosen = m_pList->row(item);
        QDialog::accept();
    });
}

int CSiteChooserDlg::exec()
{
    // Stays -1 when the run is cancelled or has no sites, so an index from an earlier run is not
    // taken for a new choice.
    m_nChosen = -1;
    m_pList->clear();
    if (!m_pProfile || m_pProfile->SiteCount == 0 || !m_pProfile->sites) {
        ShowSkinTextMessage(1007, parentWidget());
        return QDialog::Rejected;
    }
    for (int i = 0; i < m_pProfile->SiteCount; ++i) {
        // The reference keeps the array type, so sizeof gives 20 and a key filling all 20 bytes
        // without a NUL is still read within bounds.
        const char(&key)[20] = m_pProfile->sites[i].Key;
        m_pList->addItem(gdi::FromAnsi(std::string(key, strnlen(key, sizeof key))));
    }
    return QDialog::exec();
}

void CSiteChooserDlg::accept()
{
    // Qt keeps the current row apart from the selection, so both are tested; row < 0 comes first
    // because currentItem() is null then.
    const int row = m_pList->currentRow();
    if (m_pList->count() > 0 && (row < 0 || !m_pList->currentItem()->isSelected())) {
        ShowSkinTextMessage(68, this);
        return;
    }
    m_nChosen = row;
    QDialog::accept();
}

// A tool window of its owner that never takes the mouse, the keyboard or the
// focus: the main window stays the one the user works with while a profile
// loads, and a click elsewhere does not close the box.
CWaitBox::CWaitBox(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput)
{
    setModal(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("waitBox"));
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    auto* inner = new QVBoxLayout(frame);
    m_pText = new QLabel(QStringLiteral("Wait..."), frame);
    m_pText->setObjectName(QStringLiteral("text1029"));
    m_pText->setMinimumWidth(260);
    m_pText->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_pText);
    layout->addWidget(frame);
}

void CWaitBox::ShowText(const std::string& text)
{
    m_pText->setText(gdi::FromAnsi(text));
    if (!isVisible()) {
        adjustSize();
        // Centred on the screen (its work area) that holds the owner.
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        // For a work area of 1920x1040 at 0,0 and a box of 300x80, the centres are (959,519) and
        // (149,39), so the box moves to (810,480).
        if (screen)
            move(screen->availableGeometry().center() - rect().center());
        show();
        // Paints at once instead of waiting for the event loop, which may not run again until the
        // caller's work is done.
        repaint();
    }
}

std::string CWaitBox::Text() const { return m_pText->text().toStdString(); }
