/*
 * Builds the login form and the about box from fixed positions. The login values travel through
 * the public members: a caller fills them, exec copies them into the edits, and accept copies the
 * edits back, so Cancel leaves the members as they were. The members are narrow strings and the
 * edits hold QString, so text is converted in both directions.
 */
#include "SearchLoginDlg.h"

#include "SkinLook.h"
#include "Gdi.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

CSearchLoginDlg::CSearchLoginDlg(QWidget* parent) : QDialog(parent)
{
    ApplySkinLook(this);
    setWindowTitle(QStringLiteral("Search Information"));
    setFixedSize(260, 170);
    static const char* labels[4] = {"User", "Password", "IP Address", "Port"};
    // Rows are 28 apart, so the port edit, i = 3, sits at y 96 and is named "1003", the id Edit
    // takes for it.
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i]), this);
        label->setGeometry(12, 12 + i * 28, 80, 22);
        m_pEdits[i] = new QLineEdit(this);
        m_pEdits[i]->setGeometry(96, 12 + i * 28, 150, 22);
        m_pEdits[i]->setObjectName(QString::number(1000 + i));
    }
    m_pEdits[1]->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(60, 132, 80, 26);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(150, 132, 80, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* CSearchLoginDlg::Edit(int id) const
{
    return id >= 1000 && id <= 1003 ? m_pEdits[id - 1000] : nullptr;
}

// The edits are filled on each run, so text typed before a Cancel does not come back.
int CSearchLoginDlg::exec()
{
    m_pEdits[0]->setText(gdi::FromAnsi(m_strUser));
    m_pEdits[1]->setText(gdi::FromAnsi(m_strPassword));
    m_pEdits[2]->setText(gdi::FromAnsi(m_strAddress));
    m_pEdits[3]->setText(QString::number(m_nPort));
    return QDialog::exec();
}

void CSearchLoginDlg::accept()
{
    m_strUser = gdi::ToAnsi(m_pEdits[0]->text());
    m_strPassword = gdi::ToAnsi(m_pEdits[1]->text());
    m_strAddress = gdi::ToAnsi(m_pEdits[2]->text());
    // Text that does not begin with a number gives 0, which ConnectSite turns into port 3000.
    m_nPort = std::atoi(gdi::ToAnsi(m_pEdits[3]->text()).c_str());
    QDialog::accept();
}

CSearchAboutDlg::CSearchAboutDlg(QWidget* parent) : QDialog(parent)
{
    ApplySkinLook(this);
    setWindowTitle(QStringLiteral("Sarnek"));
    setFixedSize(240, 110);
    auto* icon = new QLabel(this);
    icon->setGeometry(14, 14, 32, 32);
    QPixmap mark(32, 32);
    mark.fill(QColor(0x3F, 0xB6, 0xD6));
    icon->setPixmap(mark);
    auto* text = new QLabel(QString::fromUtf8("Sarnek 버전 1.0"), this);
    text->setGeometry(60, 20, 170, 22);
    auto* ok = new QPushButton(QString::fromUtf8("확인"), this);
    ok->setGeometry(150, 70, 76, 26);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
