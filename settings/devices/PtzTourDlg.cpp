/*
 * Edits one camera's tour as rows of text in a two-column list; only Save writes it to the
 * settings file. SetCamera has to come before DoModal, because it fixes the file and section that
 * DoModal reads and Save writes. A click on a row copies it into the two edits and notes its index
 * in m_nSelected, which Update, Delete and Move act on. The keypad types into the edit that
 * m_nTarget names, and eventFilter sets that when an edit gains focus.
 */
#include "PtzTourDlg.h"

#include "DialogUnits.h"
#include "Paths.h"
#include "SettingApp.h"
#include "SettingPage.h"
#include "SkinMessageBox.h"
#include "SkinWindowBase.h"
#include "StoreText.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <filesystem>

namespace {

constexpr const char* kCaption = "Setting";

} // namespace

CPtzTourDlg::CPtzTourDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Set before Build so that the child widgets inherit it. It is the same template font m_units
    // is made from, which keeps the text in proportion to the layout.
    setFont(CDialogUnits::TemplateFont(9));
    Build();
}

CPtzTourDlg::~CPtzTourDlg() = default;

QRect CPtzTourDlg::MapDialogRect(int x, int y, int w, int h) const
{
    return m_units.Map(x, y, w, h);
}

QWidget* CPtzTourDlg::GetControl(int id) const
{
    return GetDlgItem(this, id);
}

void CPtzTourDlg::Build()
{
    setFixedSize(MapDialogRect(0, 0, 276, 150).size());
    // Coordinates are dialog units. An id of 0 leaves the control without one, as for the labels,
    // the group box and the hidden buttons.
    auto place = [this](QWidget* w, int id, int x, int y, int cx, int cy) {
        w->setGeometry(MapDialogRect(x, y, cx, cy));
        if (id)
            SetDlgCtrlID(w, id);
    };
    // The template's default buttons exist, hidden.
    for (const auto& [text, x] : {std::pair{"\xED\x99\x95\xEC\x9D\xB8", 25}, std::pair{"\xEC\xB7\xA8\xEC\x86\x8C", 75}}) {
        auto* hidden = new QPushButton(QString::fromUtf8(text), this);
        place(hidden, 0, x, 110, 50, 14);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one.
        hidden->setAutoDefault(false);
        hidden->hide();
    }
    m_pList = new QTreeWidget(this);
    place(m_pList, kList, 10, 10, 75, 105);
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({QStringLiteral("Preset#"), QStringLiteral("Term")});
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The list can do without scroll bars because ReadTour and Insert both hold it to kMaxSteps
    // rows.
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->header()->setSectionsClickable(false);
    m_pList->header()->setDefaultAlignment(Qt::AlignCenter);
    m_pList->setColumnWidth(0, 65);
    m_pList->setColumnWidth(1, 60);
    connect(m_pList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { RowClicked(m_pList->indexOfTopLevelItem(item)); });

    auto* group = new QGroupBox(this);
    place(group, 0, 103, 6, 165, 109);
    // Goes to the bottom of the stacking order so that the box does not cover the controls lying
    // inside its rectangle.
    group->lower();
    auto* presetLabel = new QLabel(QStringLiteral("PRESET #"), this);
    place(presetLabel, 0, 110, 22, 34, 8);
    auto* termLabel = new QLabel(QStringLiteral("Term"), this);
    place(termLabel, 0, 195, 22, 18, 8);

    // The validator filters what is typed but not what setText puts in, whereas the maximum length
    // cuts both. The event filter is what lets eventFilter see the edit gain focus.
    auto digits = [this](QLineEdit* edit, int limit) {
        edit->setMaxLength(limit);
        edit->setAlignment(Qt::AlignRight);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->installEventFilter(this);
    };
    m_pPreset = new QLineEdit(this);
    place(m_pPreset, kPreset, 148, 19, 40, 14);
    digits(m_pPreset, ptztour::kPresetDigits);
    m_pTerm = new QLineEdit(this);
    place(m_pTerm, kTerm, 217, 19, 40, 14);
    digits(m_pTerm, ptztour::kTermDigits);

    auto button = [this, &place](const char* text, int id, int x, int y, int cx, int cy) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        place(b, id, x, y, cx, cy);
        b->setAutoDefault(false);
        // A mouse click must not move the focus to the button. The edit would lose it, and on
        // getting it back eventFilter would empty the text typed so far.
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    // Lays the digits out in rows of three with 1 at the top left. For d = 6, row is 1 and col is
    // 2, so the button has id 1008 and sits at x 175, y 57.
    for (int d = 1; d <= 9; ++d) {
        const int row = (d - 1) / 3;
        const int col = (d - 1) % 3;
        const std::string text = std::to_string(d);
        QPushButton* b = button(text.c_str(), kFirstDigit + d - 1, 135 + col * 20, 39 + row * 18, 15, 14);
        connect(b, &QPushButton::clicked, this, [this, d] { Digit(d); });
    }
    // The fourth keypad row: 0 in the middle column between two blank, disabled keys.
    connect(button("0", 1012, 155, 93, 15, 14), &QPushButton::clicked, this, [this] { Digit(0); });
    button("", 1013, 135, 93, 15, 14)->setEnabled(false);
    button("", 1014, 175, 93, 15, 14)->setEnabled(false);
    connect(button("Insert", kInsert, 205, 39, 50, 14), &QPushButton::clicked, this, [this] { Insert(); });
    connect(button("Update", kUpdate, 205, 57, 50, 14), &QPushButton::clicked, this, [this] { Update(); });
    connect(button("Delete", kDelete, 205, 75, 50, 14), &QPushButton::clicked, this, [this] { Delete(); });
    connect(button("Delete All", kDeleteAll, 205, 93, 50, 14), &QPushButton::clicked, this, [this] { DeleteAll(); });
    connect(button("Save", kSave, 155, 125, 50, 14), &QPushButton::clicked, this, [this] { Save(); });
    // Close is the dialog's OK: it ends the dialog and writes nothing.
    connect(button("Close", kClose, 210, 125, 50, 14), &QPushButton::clicked, this, [this] { done(win::IDOK); });
    connect(button("UP", kUp, 85, 10, 15, 50), &QPushButton::clicked, this, [this] { Move(-1); });
    connect(button("DN", kDown, 85, 65, 15, 50), &QPushButton::clicked, this, [this] { Move(1); });
}

// On failure the members stay as they were, so after a first failed call m_strSection is still
// empty, which DoModal and Save take to mean that there is no file. The camera counts from 0 but
// the section from 1: camera 0 lives in "Camera1".
int CPtzTourDlg::SetCamera(int camera)
{
    // The file the program edits: the remote copy when a remote recorder is
    // set up, so that the tour travels with the other settings.
    std::string file = theApp.m_strSettingsPath;
    if (file.empty())
        return win::FALSE;
    std::error_code ec;
    // With ec passed in, a file system error makes the test false instead of throwing. NativePath
    // serves this test alone; m_strFile keeps the path in the form the profile functions are
    // given.
    if (camera < 0 || camera >= 32 || !std::filesystem::is_regular_file(win::NativePath(file), ec))
        return win::FALSE;
    m_strFile = file;
    m_nCamera = camera;
    m_strSection = "Camera" + std::to_string(camera + 1);
    return win::TRUE;
}

// Without a section the list starts empty. accept() and reject() do nothing, so exec() runs until
// Close calls done().
int CPtzTourDlg::DoModal()
{
    if (!m_strSection.empty())
        for (const tagTOURSTEP& step : ptztour::ReadTour(m_strFile, m_strSection))
            AddRow(std::to_string(step.nPreset), std::to_string(step.nTerm));
    return exec();
}

int CPtzTourDlg::GetRowCount() const
{
    return m_pList->topLevelItemCount();
}

// Reads a row back as numbers, with (0, 0) for a row that does not exist. Each text is first cut
// to its digit limit, so a term of 12345 from the file is listed in full but comes back, and is
// saved, as 1234.
tagTOURSTEP CPtzTourDlg::GetRow(int row) const
{
    const QTreeWidgetItem* item = m_pList->topLevelItem(row);
    if (!item)
        return {0, 0};
    return {storetext::ToInt(item->text(0).left(ptztour::kPresetDigits).toStdString()),
            storetext::ToInt(item->text(1).left(ptztour::kTermDigits).toStdString())};
}

void CPtzTourDlg::AddRow(const std::string& preset, const std::string& term)
{
    // Constructing the item with the list as parent appends it and makes the list its owner.
    auto* item = new QTreeWidgetItem(m_pList);
    item->setText(0, QString::fromStdString(preset));
    item->setText(1, QString::fromStdString(term));
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
}

void CPtzTourDlg::SetRowTexts(int row, const std::string& preset, const std::string& term)
{
    if (QTreeWidgetItem* item = m_pList->topLevelItem(row)) {
        item->setText(0, QString::fromStdString(preset));
        item->setText(1, QString::fromStdString(term));
    }
}

void CPtzTourDlg::Message(const char* text)
{
    ShowMessageBox(this, text, win::MB_OK, kCaption);
}

// Focusing an edit makes it the keypad's target and empties it, so typing replaces the old number.
// Losing focus changes nothing: the keypad keeps its last target. The event is passed on, since
// the edit still needs it.
bool CPtzTourDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && (watched == m_pPreset || watched == m_pTerm)) {
        m_nTarget = watched == m_pPreset ? 1 : 2;
        (watched == m_pPreset ? m_pPreset : m_pTerm)->clear();
    }
    return QDialog::eventFilter(watched, event);
}

void CPtzTourDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape are taken here because QDialog would otherwise press a default button or
    // call reject().
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();  // the dialog stays open
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Does nothing until one of the edits has had the focus. The limit has to match the target, as
// KeypadDigit empties an edit that has reached it.
void CPtzTourDlg::Digit(int digit)
{
    QLineEdit* edit = m_nTarget == 1 ? m_pPreset : m_nTarget == 2 ? m_pTerm : nullptr;
    if (!edit)
        return;
    const int limit = m_nTarget == 1 ? ptztour::kPresetDigits : ptztour::kTermDigits;
    edit->setText(QString::fromStdString(ptztour::KeypadDigit(edit->text().toStdString(), digit, limit)));
}

// An index of -1 means the item is not a top-level row. The row's texts go into the edits so that
// Update can start from them.
void CPtzTourDlg::RowClicked(int row)
{
    if (row < 0)
        return;
    m_nSelected = row;
    const QTreeWidgetItem* item = m_pList->topLevelItem(row);
    m_pPreset->setText(item ? item->text(0) : QString());
    m_pTerm->setText(item ? item->text(1) : QString());
}

// Adds the step after the last row, wherever the selection is; UP and DN then bring it into place.
// Clearing the edits and the selection makes ready for the next new step.
void CPtzTourDlg::Insert()
{
    if (GetRowCount() >= ptztour::kMaxSteps) {
        Message("Above 10 it will not be able to add.");
        return;
    }
    if (m_pPreset->text().isEmpty() || m_pTerm->text().isEmpty()) {
        Message("It adds the data which is not effective.");
        return;
    }
    AddRow(m_pPreset->text().toStdString(), m_pTerm->text().toStdString());
    m_pPreset->clear();
    m_pTerm->clear();
    m_nSelected = -1;
    m_pList->clearSelection();
}

// The edits are checked before the selection, so an empty edit is reported first. Afterwards
// m_nSelected is -1, and a row must be clicked again before another Update, Delete or Move.
void CPtzTourDlg::Update()
{
    if (m_pPreset->text().isEmpty() || m_pTerm->text().isEmpty()) {
        Message("It amends at the data which is not effective.");
        return;
    }
    if (m_nSelected < 0 || m_nSelected >= GetRowCount()) {
        Message("Select the data which it will amend.");
        return;
    }
    SetRowTexts(m_nSelected, m_pPreset->text().toStdString(), m_pTerm->text().toStdString());
    m_nSelected = -1;
}

void CPtzTourDlg::Delete()
{
    if (m_nSelected < 0 || m_nSelected >= GetRowCount()) {
        Message("Select the data which it will eliminate.");
        return;
    }
    // takeTopLevelItem hands ownership to the caller, hence the delete. The rows below move up by
    // one, so the old index would now point at a different step.
    delete m_pList->takeTopLevelItem(m_nSelected);
    m_nSelected = -1;
}

void CPtzTourDlg::DeleteAll()
{
    if (GetRowCount() == 0)
        return;
    if (ShowMessageBox(this, "Do you want remove all data of list?", win::MB_YESNO, kCaption) != win::IDYES)
        return;
    m_pList->clear();
    m_nSelected = -1;
}

// Swaps the texts of two neighbouring rows and leaves the items in place; by is -1 for up and 1
// for down. With row 2 selected, UP swaps rows 2 and 1 and selects row 1, so repeated clicks carry
// the same step along. At either end nothing happens.
void CPtzTourDlg::Move(int by)
{
    const int s = m_nSelected;
    const int t = s + by;
    if (s < 0 || s >= GetRowCount() || t < 0 || t >= GetRowCount())
        return;
    const QTreeWidgetItem* a = m_pList->topLevelItem(s);
    const QTreeWidgetItem* b = m_pList->topLevelItem(t);
    // Copied first, because the next line overwrites row s.
    const std::string ap = a->text(0).toStdString(), at = a->text(1).toStdString();
    SetRowTexts(s, b->text(0).toStdString(), b->text(1).toStdString());
    SetRowTexts(t, ap, at);
    m_nSelected = t;
    m_pList->setCurrentItem(m_pList->topLevelItem(t));
}

// Writes the rows in list order and leaves the dialog open. An empty list is saved as a count of
// 0. After a failed write the rows remain for another try and the changed flag is not set.
void CPtzTourDlg::Save()
{
    if (m_strSection.empty()) {
        Message("There is no settings file: the tour cannot be saved.");
        return;
    }
    std::vector<tagTOURSTEP> steps;
    for (int row = 0; row < GetRowCount(); ++row)
        steps.push_back(GetRow(row));
    if (!ptztour::WriteTour(m_strFile, m_strSection, steps)) {
        SkinMessageBox(CSettingPage::kTextSettingsNotSaved, win::MB_OK | win::MB_ICONEXCLAMATION, kCaption, this);
        return;
    }
    theApp.m_bSettingsChanged = win::TRUE;
}
