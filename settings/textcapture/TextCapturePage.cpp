/*
 * Drives the text-capture page: six sections of controls share one dialog, and one section is
 * shown at a time. OnInitDialog creates the controls, reads the com, lan and camera tables and
 * builds the source tree. OnSection hides, commits and then fills the section entered;
 * m_controller decides the commit and calls back through hooks. In section 5 the fields belong to
 * the entry named by m_nLoadedKind and m_nLoadedIndex, and StoreSource must copy them to the
 * tables before another entry is loaded. The controller's Confirm writes the tables to the
 * registry on OK and Apply.
 */
#include "TextCapturePage.h"

#include "FieldText.h"
#include "FontColorDlg.h"
#include "Gdi.h"
#include "ParseOptionsDlg.h"
#include "ParseRuleListDlg.h"
#include "ParseRules.h"
#include "PortMonitorDlg.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinMessageBox.h"
#include "SourceTree.h"
#include "Vinchar.h"
#include "Windows.h"
#include "capture/CaptureRegistry.h"
#include "text/TextCut.h"

#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

// The database section's controls (TextCapturePageDatabase.cpp).
const std::vector<int>& DatabaseSectionIds();
// The XML section's controls (TextCapturePageXml.cpp).
const std::vector<int>& XmlSectionIds();
const std::vector<int>& ItemSearchSectionIds();

namespace {

// Frame.
constexpr int IDC_OK = 1202;
constexpr int IDC_APPLY = 1204;
// Indexed by section number 1..6, so entry 0 is a filler. The id of section 6 does not follow on
// from the others, so callers look the ids up here rather than compute them.
constexpr int kSectionRadios[7] = {0, 13001, 13002, 13003, 13004, 13005, 13219};
constexpr int kSectionTexts[7] = {0, 608, 609, 610, 611, 612, 731};

// Section 1.
enum {
    IDC_DEVICE_FRAME = 13006,
    IDC_DEVICES = 13008,
    IDC_MAPPED = 13009,
    IDC_NEW = 13011,
    IDC_DELETE = 13012,
    IDC_MAP = 13013,
    IDC_UNMAP = 13014,
    IDC_OPTIONS = 13259,
};

// Section 2.
enum {
    IDC_PARSE_FRAME = 13017,
    IDC_PARSE_DEVICE = 13030,
    IDC_PARSE_DEVICE_CAPTION = 13031,
    // The eight order fields have consecutive ids. The first and last are fixed places shown
    // disabled; the six between, 13194 to 13199, carry the editable values, so LoadParsingOrder
    // and StoreParsingOrder address them as IDC_ORDER_FIRST + 1 + i.
    IDC_ORDER_FIRST = 13193,
    IDC_ORDER_LAST = 13200,
};
// Indexed by rule type 1..8, with entry 0 as a filler. SectionIds leaves the filler out, and
// OnParsingDeviceChanged switches types 1 to 6 with the device.
constexpr int kRuleButtons[9] = {0, 13024, 13025, 13026, 13027, 13028, 13029, 13184, 13185};
// Runs parallel to kRuleCaptionTexts: a caption and its text are matched by position, so an entry
// added to one list needs its partner in the other.
constexpr int kRuleCaptions[] = {13018, 13019, 13020, 13021, 13022, 13023, 13182, 13183};
constexpr int kRuleCaptionTexts[] = {658, 659, 660, 661, 662, 663, 1991, 703};

// Section 5.
enum {
    IDC_SOURCE_FRAME = 13087,
    IDC_TREE = 13091,
    IDC_SRC_PANEL = 13088,
    IDC_SRC_LINE = 13089,
    IDC_SRC_POLL = 13090,
    IDC_SRC_DEVICE = 13092,
    IDC_BAUD = 13093,
    IDC_DATABITS = 13094,
    IDC_PARITY = 13095,
    IDC_STOPBITS = 13096,
    IDC_FLOW = 13097,
    IDC_PROTOCOL_CAPTION = 13151,
    IDC_PORT_CAPTION = 13152,
    IDC_PROTOCOL = 13153,
    IDC_PORT = 13154,
    IDC_TEST = 13155,
    IDC_POLL_FIRST_CAPTION = 13213,
    IDC_POLL_LAST_CAPTION = 13214,
    IDC_ADDRESS_CAPTION = 13215,
    IDC_ADDRESS = 13216,
    IDC_POLL_FIRST = 13217,
    IDC_POLL_LAST = 13218,
    IDC_CAM_CONNECT_FRAME = 13136,
    IDC_CAM_FONT_FRAME = 13137,
    IDC_CAM_POS_FRAME = 13098,
    IDC_CONNECTED = 13102,
    IDC_DEVICE_ID = 13103,
    IDC_SUBDEVICE = 13104,
    IDC_OVERLAY = 13105,
    IDC_YPOS = 13138,
    IDC_DWELL = 13139,
    IDC_LINES = 13140,
    IDC_SAVETIME = 13172,
    IDC_SAMPLE = 13147,
    IDC_FONT = 13148,
    IDC_LINES_CHECK = 13149,
};
// Matched by position with kSerialCaptionTexts. The first id, 13130, is also in the network list
// of SourcePageIds, since both kinds show the device choice.
constexpr int kSerialCaptions[] = {13130, 13131, 13132, 13133, 13134, 13135};
constexpr int kSerialCaptionTexts[] = {608, 86, 88, 87, 89, 641};
constexpr int kCameraCaptions[] = {13141, 13099, 13100, 13101, 13142, 13143, 13144, 13145, 13146, 13150};
constexpr int kCameraCaptionTexts[] = {644, 728, 721, 729, 645, 646, 647, 648, 649, 651};

constexpr int kTextAlreadyMapped = 769;
constexpr int kTextSelectDevice = 756;
constexpr int kTextCaptureRunning = 670;
// Highest polling ID offered. With the none row at 0 a full list has 30 rows, and the row number
// is the ID itself, which LoadSource and StoreSource rely on.
constexpr int kPollingIds = 29;
// One byte of the table's address field is kept for the terminator. The edit field's limit and the
// bounded read in LoadSource both use this length.
constexpr int kAddressMax = CAPTURE_ADDRESS_SIZE - 1;

// Holds one override shared by the pages of the process. While it is empty, BuildTree asks
// ListSerialPorts for the real ports. The function-local static is created on first use, so it
// does not depend on the initialisation order of other files.
CTextCapturePage::PortLister& Lister()
{
    static CTextCapturePage::PortLister lister;
    return lister;
}

// Same scheme as Lister: while the function is empty, OnChooseFont opens the real dialog.
CTextCapturePage::FontChooser& Chooser()
{
    static CTextCapturePage::FontChooser chooser;
    return chooser;
}

// The tree's four 16-pixel pictures: a closed group, a port, the camera
// group and a camera.
QIcon TreeImage(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:  // group
        p.setBrush(QColor(0xE8, 0xB0, 0x3A));
        p.setPen(QColor(0x8A, 0x60, 0x10));
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 3);
        break;
    case 1:  // port
        p.setBrush(QColor(0x2E, 0x7D, 0x32));
        p.setPen(Qt::black);
        p.drawRoundedRect(2, 4, 12, 8, 2, 2);
        // The dots are painted in the mask colour, so the mask below turns them into holes in the
        // plug.
        p.setBrush(Qt::white);
        for (int x = 4; x <= 10; x += 3)
            p.drawEllipse(QPointF(x + 0.5, 8), 1, 1);
        break;
    case 2:  // camera group
        p.setBrush(QColor(0x1F, 0x6E, 0x8C));
        p.setPen(Qt::black);
        p.drawRect(1, 3, 14, 11);
        break;
    default:  // camera
        p.setBrush(QColor(0x42, 0x42, 0x42));
        p.setPen(Qt::black);
        p.drawRect(1, 5, 10, 7);
        p.drawPolygon(QPolygon({QPoint(11, 7), QPoint(15, 5), QPoint(15, 12), QPoint(11, 10)}));
        break;
    }
    // The painter must let go of the pixmap before a mask can be set on it.
    p.end();
    // White is the transparent colour of the pictures.
    pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    return QIcon(pixmap);
}

// Joins a skin text and a number with a space, so "Port" and 3 give "Port 3". A null text counts
// as empty.
std::string Format(const char* text, int number)
{
    // A skin text is never used as a format.
    return std::string(text ? text : "") + " " + std::to_string(number);
}

} // namespace

// The overlay sample: "AaBbCc123" in the overlay font and colour, centred.
class CSampleWidget : public QWidget {
public:
    // The page is borrowed, not owned. Font and colour are read from it at each paint, so after a
    // change this widget needs nothing but an update().
    explicit CSampleWidget(CTextCapturePage* page) : m_pPage(page) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
        p.setFont(gdi::FontFromLogFont(m_pPage->GetOverlayFont()));
        p.setPen(gdi::ToQColor(m_pPage->GetOverlayColor()));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("AaBbCc123"));
    }

private:
    CTextCapturePage* m_pPage;
};

// To have an effect on a page, the lister must be set before OnInitDialog, because BuildTree asks
// for the ports there.
void CTextCapturePage::SetPortListerForTesting(PortLister lister) { Lister() = std::move(lister); }

void CTextCapturePage::SetFontChooserForTesting(FontChooser chooser) { Chooser() = std::move(chooser); }

// The hooks capture this and run page methods, so the controller may call them only while the page
// is alive. The reselect hook hands the loaded entry to SelectSource, which stores the fields and
// loads the same entry back. That also brings section 5 to the front, which does not matter on OK
// because the page closes next; Apply uses the plain store.
CTextCapturePage::CTextCapturePage(QWidget* parent)
    : CSettingPage(parent), m_controls(this, VINCHAR_SET_PAGES),
      m_controller(tagTEXTCAPTUREHOOKS{
          [this] { SaveDevices(); },
          [this](int device) { StoreItemSearch(device); },
          [this] { StoreSource(); },
          [this] { SelectSource(m_nLoadedKind, m_nLoadedIndex); },
          [this](int device) { StoreXmlSettings(device); },
          [this] { StoreParsingOrder(); },
          [this] {
              // Each write passes m_nChannels as the count, so the vectors must hold at least that
              // many entries. That is so from the time OnInitDialog sizes them until OnDestroy
              // clears them.
              CCaptureRegistry registry;
              registry.WriteCom(m_nChannels, m_com.data());
              registry.WriteCam(m_nChannels, m_cam.data());
              registry.WriteLan(m_nChannels, m_lan.data());
          },
      })
{
}

CTextCapturePage::~CTextCapturePage() = default;

// ---- frame ------------------------------------------------------------------

win::BOOL CTextCapturePage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    GetModuleDirString(m_strProgramFolder);
    m_controller.SetProgramFolder(m_strProgramFolder);
    // There are two sizes: 32 channels, or 16 for any other count. Table sizes, tree loops and
    // index checks use this value, so it has to be set before the vectors are sized.
    m_nChannels = theApp.m_nChannelCount == 32 ? 32 : 16;
    CreateControls();
    HideAllSections();
    FillFixedLists();
    if (CSkinButton* radio = m_controls.Get<CSkinButton>(kSectionRadios[1]))
        radio->SetCheck(BST_CHECKED);
    // Room for three groups, each with one group node and up to m_nChannels children: 51 nodes for
    // 16 channels, 99 for 32.
    m_nodes.assign(static_cast<std::size_t>(m_nChannels + 1) * 3, tagNODE{0, 0, 0});
    m_com.assign(static_cast<std::size_t>(m_nChannels), tagCAPTURECOM{});
    m_lan.assign(static_cast<std::size_t>(m_nChannels), tagCAPTURELAN{});
    m_cam.assign(static_cast<std::size_t>(m_nChannels), tagCAPTURECAM{});
    // The vectors are sized first because the reader gets a bare pointer and a count and cannot
    // grow them.
    CCaptureRegistry registry;
    registry.ReadCom(m_nChannels, m_com.data());
    registry.ReadCam(m_nChannels, m_cam.data());
    registry.ReadLan(m_nChannels, m_lan.data());
    LoadDevices();
    // BuildTree ends by selecting an item, which runs OnTreeSelChanged, so the node list and the
    // tables have to be ready by now.
    BuildTree();
    if (CSkinCombo* overlay = m_controls.Get<CSkinCombo>(IDC_OVERLAY)) {
        // Each row carries its position 0..2 as data. StoreSource puts that number in nUseOverlay,
        // and LoadSource finds the row again by it.
        for (int i = 0; i < 3; ++i) {
            overlay->AddString(Vinchar_GetText(i == 0 ? 698 : i == 1 ? 173 : 730, VINCHAR_SET_MAIN));
            overlay->SetItemData(i, static_cast<win::DWORD_PTR>(i));
        }
    }
    ShowSection(TEXT_SECTION_DEVICES);
    return win::TRUE;
}

void CTextCapturePage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
    for (int section = 1; section <= 6; ++section)
        m_controls.ItemRadio(kSectionRadios[section], 1, 0);
    m_controls.ItemButton(IDC_OK);
    m_controls.ItemButton(IDC_APPLY);
    CreateSectionControls();
}

// Creates the controls of the six sections in one go; OnInitDialog then hides them and shows one
// section. A section switch therefore destroys no field, and the commit can still read a field
// that is already hidden.
void CTextCapturePage::CreateSectionControls()
{
    CControlSet& c = m_controls;
    // Section 1.
    c.Panel(IDC_DEVICE_FRAME, 608, false);
    c.List(IDC_DEVICES);
    c.List(IDC_MAPPED);
    c.Button(IDC_NEW, 614);
    c.Button(IDC_DELETE, 615);
    c.Button(IDC_MAP, 0, ">>");
    c.Button(IDC_UNMAP, 615);
    c.Button(IDC_OPTIONS, 320);
    // Each list has a single column for the device name. The device number travels as item data,
    // set in InsertListRow.
    const std::pair<int, int> lists[] = {{IDC_DEVICES, 608}, {IDC_MAPPED, 1990}};
    for (const auto& [id, text] : lists) {
        if (CSkinListCtrl* list = c.Get<CSkinListCtrl>(id)) {
            list->SetExtendedStyle(0x31);
            list->InsertColumn(0, Vinchar_GetText(text, VINCHAR_SET_MAIN), LVCFMT_CENTER, 262);
        }
    }
    // Section 2.
    c.Panel(IDC_PARSE_FRAME, 0, false);
    for (std::size_t i = 0; i < std::size(kRuleCaptions); ++i)
        c.Panel(kRuleCaptions[i], kRuleCaptionTexts[i], false);
    for (int type = 1; type <= 8; ++type)
        c.Button(kRuleButtons[type], 195);
    c.Combo(IDC_PARSE_DEVICE);
    c.Label(IDC_PARSE_DEVICE_CAPTION, 608);
    for (int id = IDC_ORDER_FIRST; id <= IDC_ORDER_LAST; ++id)
        if (CSkinEdit* order = c.Edit(id, ES_AUTOHSCROLL | ES_NUMBER))
            order->SetNumberRange(0, INT_MAX);
    c.Enable(IDC_ORDER_FIRST, false);
    c.Enable(IDC_ORDER_LAST, false);
    // Section 5.
    c.Panel(IDC_SOURCE_FRAME, 0, false);
    auto* tree = new CSourceTree;
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree->setIconSize(QSize(16, 16));
    tree->setExpandsOnDoubleClick(true);
    // Adopt's result is tested before use, and BuildTree does nothing when there is no tree.
    m_pTree = static_cast<QTreeWidget*>(c.Adopt(IDC_TREE, tree));
    if (m_pTree) {
        win::LOGFONTA lf{};
        if (Vinchar_HasItemFont(IDC_TREE, VINCHAR_SET_PAGES) && Vinchar_GetItemFont(IDC_TREE, &lf, VINCHAR_SET_PAGES))
            m_pTree->setFont(gdi::FontFromLogFont(lf));
        // This signal also fires for changes made by code, which is why BuildTree raises
        // m_bLoadingTree while it fills the tree.
        connect(m_pTree, &QTreeWidget::currentItemChanged, this,
                [this](QTreeWidgetItem* item) { OnTreeSelChanged(item); });
    }
    c.Panel(IDC_SRC_PANEL, 0, false);
    c.Panel(IDC_SRC_LINE, 634, false);
    c.Panel(IDC_SRC_POLL, 720, false);
    for (std::size_t i = 0; i < std::size(kSerialCaptions); ++i)
        c.Label(kSerialCaptions[i], kSerialCaptionTexts[i]);
    for (int id : {IDC_SRC_DEVICE, IDC_BAUD, IDC_PARITY, IDC_STOPBITS, IDC_FLOW, IDC_DATABITS, IDC_PROTOCOL,
                   IDC_POLL_FIRST, IDC_POLL_LAST, IDC_CONNECTED, IDC_DEVICE_ID, IDC_SUBDEVICE, IDC_OVERLAY})
        c.Combo(id);
    c.Label(IDC_PROTOCOL_CAPTION, 652);
    c.Label(IDC_PORT_CAPTION, 653);
    c.Edit(IDC_PORT, ES_AUTOHSCROLL);
    c.Label(IDC_POLL_FIRST_CAPTION, 721);
    c.Label(IDC_POLL_LAST_CAPTION, 722);
    c.Label(IDC_ADDRESS_CAPTION, 723);
    c.Edit(IDC_ADDRESS, ES_AUTOHSCROLL);
    if (CSkinEdit* address = c.Get<CSkinEdit>(IDC_ADDRESS))
        address->SetFieldLimit(kAddressMax);
    c.Button(IDC_TEST, 654);
    c.Panel(IDC_CAM_CONNECT_FRAME, 642, false);
    c.Panel(IDC_CAM_FONT_FRAME, 643, false);
    c.Panel(IDC_CAM_POS_FRAME, 727, false);
    for (std::size_t i = 0; i < std::size(kCameraCaptions); ++i)
        c.Label(kCameraCaptions[i], kCameraCaptionTexts[i]);
    c.Edit(IDC_YPOS, ES_AUTOHSCROLL | ES_NUMBER);
    c.Edit(IDC_DWELL, ES_AUTOHSCROLL | ES_NUMBER);
    c.Edit(IDC_SAVETIME, ES_AUTOHSCROLL);
    c.Edit(IDC_LINES, ES_AUTOHSCROLL | ES_NUMBER);
    // What the tables hold: a port, a byte for the position and the lines,
    // never-negative ints for the times.
    const std::pair<int, long long> ranges[] = {
        {IDC_PORT, 65535}, {IDC_YPOS, 255}, {IDC_LINES, 255}, {IDC_DWELL, INT_MAX}, {IDC_SAVETIME, INT_MAX}};
    for (const auto& [id, maximum] : ranges)
        if (CSkinEdit* edit = c.Get<CSkinEdit>(id))
            edit->SetNumberRange(0, maximum);
    c.Check(IDC_LINES_CHECK, 693);
    c.Button(IDC_FONT, 650);
    m_pSample = static_cast<CSampleWidget*>(c.Adopt(IDC_SAMPLE, new CSampleWidget(this)));
    CreateDatabaseControls();
    CreateXmlControls();
    CreateItemSearchControls();
    // Frames lie behind the controls on them, and outer frames behind inner
    // ones: each lowered frame goes below all before it.
    for (int id : {int(IDC_SRC_LINE), int(IDC_SRC_POLL), int(IDC_CAM_CONNECT_FRAME), int(IDC_CAM_POS_FRAME),
                   int(IDC_CAM_FONT_FRAME), int(IDC_SRC_PANEL), int(IDC_DEVICE_FRAME), int(IDC_PARSE_FRAME),
                   int(IDC_SOURCE_FRAME)})
        if (QWidget* frame = c.Find(id))
            frame->lower();
}

// The two raw pointers are cleared first because DeleteAll destroys the widgets they point to.
// SetOverlay, LoadSource and BuildTree test them before use.
void CTextCapturePage::DestroyControls()
{
    m_pTree = nullptr;
    m_pSample = nullptr;
    m_controls.DeleteAll();
    CSettingPage::DestroyControls();
}

// The tables end here. LoadSource and StoreSource check an index against m_nChannels, not against
// the vector's size, so both must be finished before this runs.
void CTextCapturePage::OnDestroy()
{
    m_nodes.clear();
    m_com.clear();
    m_lan.clear();
    m_cam.clear();
    CSettingPage::OnDestroy();
}

void CTextCapturePage::paintEvent(QPaintEvent* event) { CSettingPage::paintEvent(event); }

namespace {

// Gives the ids of the controls that make up a section. An unknown number gives an empty list, so
// a loop over it does nothing. Section 5 has just its frame and tree here, because its fields
// depend on the kind of source and come from SourcePageIds. The lists are built on first use and
// returned by reference.
const std::vector<int>& SectionIds(int section)
{
    static const std::vector<int> kNone;
    static const std::vector<int> kDevices = {IDC_DEVICE_FRAME, IDC_DEVICES, IDC_MAPPED, IDC_NEW,
                                              IDC_DELETE,       IDC_MAP,     IDC_UNMAP,  IDC_OPTIONS};
    static const std::vector<int> kParsing = [] {
        std::vector<int> ids = {IDC_PARSE_FRAME, IDC_PARSE_DEVICE, IDC_PARSE_DEVICE_CAPTION};
        ids.insert(ids.end(), std::begin(kRuleCaptions), std::end(kRuleCaptions));
        // Starts one entry in, to leave out the filler 0 at the front of kRuleButtons.
        ids.insert(ids.end(), std::begin(kRuleButtons) + 1, std::end(kRuleButtons));
        for (int id = IDC_ORDER_FIRST; id <= IDC_ORDER_LAST; ++id)
            ids.push_back(id);
        return ids;
    }();
    static const std::vector<int> kSources = {IDC_SOURCE_FRAME, IDC_TREE};
    switch (section) {
    case TEXT_SECTION_DEVICES: return kDevices;
    case TEXT_SECTION_PARSING: return kParsing;
    case TEXT_SECTION_DATABASE: return DatabaseSectionIds();
    case TEXT_SECTION_SOURCES: return kSources;
    case TEXT_SECTION_ITEMSEARCH: return ItemSearchSectionIds();
    case TEXT_SECTION_XML: return XmlSectionIds();
    default: return kNone;
    }
}

// Serial and network share the frames, the device choice, the polling lists and the test button,
// so an id can be in two lists. Whoever changes the sub-page must hide the other kinds first and
// show the wanted one last. A kind that is neither serial nor network gives the camera list.
const std::vector<int>& SourcePageIds(int kind)
{
    static const std::vector<int> kSerial = {IDC_SRC_PANEL, IDC_SRC_LINE, IDC_SRC_POLL,  IDC_SRC_DEVICE, 13130,
                                             13131,         13132,        13133,         13134,          13135,
                                             IDC_BAUD,      IDC_PARITY,   IDC_STOPBITS,  IDC_FLOW,       IDC_DATABITS,
                                             IDC_POLL_FIRST_CAPTION, IDC_POLL_LAST_CAPTION, IDC_POLL_FIRST,
                                             IDC_POLL_LAST, IDC_TEST};
    static const std::vector<int> kNetwork = {IDC_SRC_PANEL, IDC_SRC_LINE, IDC_SRC_POLL, IDC_SRC_DEVICE, 13130,
                                              IDC_PROTOCOL_CAPTION, IDC_PORT_CAPTION, IDC_PROTOCOL, IDC_PORT,
                                              IDC_POLL_FIRST_CAPTION, IDC_POLL_LAST_CAPTION, IDC_ADDRESS_CAPTION,
                                              IDC_ADDRESS, IDC_POLL_FIRST, IDC_POLL_LAST, IDC_TEST};
    static const std::vector<int> kCamera = [] {
        std::vector<int> ids = {IDC_CAM_CONNECT_FRAME, IDC_CAM_FONT_FRAME, IDC_CAM_POS_FRAME, IDC_CONNECTED,
                                IDC_DEVICE_ID,         IDC_SUBDEVICE,      IDC_YPOS,          IDC_DWELL,
                                IDC_SAVETIME,          IDC_LINES,          IDC_LINES_CHECK,   IDC_OVERLAY,
                                IDC_FONT,              IDC_SAMPLE};
        ids.insert(ids.end(), std::begin(kCameraCaptions), std::end(kCameraCaptions));
        return ids;
    }();
    return kind == CTextCapturePage::SOURCE_SERIAL    ? kSerial
           : kind == CTextCapturePage::SOURCE_NETWORK ? kNetwork
                                                      : kCamera;
}

} // namespace

// Hides the fields of the three source kinds as well, since the list for section 5 does not
// contain them. An id whose control does not exist is passed over.
void CTextCapturePage::HideAllSections()
{
    for (int section = 1; section <= 6; ++section) {
        for (int id : SectionIds(section))
            if (QWidget* w = m_controls.Find(id))
                w->hide();
    }
    for (int kind = 0; kind < 3; ++kind) {
        for (int id : SourcePageIds(kind))
            if (QWidget* w = m_controls.Find(id))
                w->hide();
    }
}

// Only shows controls, so HideAllSections has to run first when another section is visible. For
// section 5 the sub-page of the loaded kind is added as soon as a kind is known.
void CTextCapturePage::ShowSection(int section)
{
    for (int id : SectionIds(section))
        if (QWidget* w = m_controls.Find(id))
            w->show();
    if (section == TEXT_SECTION_SOURCES && m_nLoadedKind >= 0)
        ShowSourcePage(m_nLoadedKind);
}

// The order matters here. SwitchSection commits the section being left after its controls are
// hidden, when they still hold their values, and before the entry step below refills lists or
// changes the current device, which some commits receive as their argument. Going from section 4
// to section 2, for example, stores the item search for the old device, and after that
// OnParsingDeviceChanged may pick a new one.
void CTextCapturePage::OnSection(int section)
{
    if (section < 1 || section > 6)
        return;
    for (int k = 1; k <= 6; ++k) {
        if (CSkinButton* radio = m_controls.Get<CSkinButton>(kSectionRadios[k]))
            radio->SetCheck(k == section ? BST_CHECKED : BST_UNCHECKED);
    }
    // The database values shown are kept when their section is left.
    if (m_controller.GetSection() == TEXT_SECTION_DATABASE && section != TEXT_SECTION_DATABASE)
        StoreDatabaseSettings();
    HideAllSections();
    ShowSection(section);
    m_controller.SwitchSection(section);
    switch (section) {
    // Leaving section 2 commits nothing in the controller, so its parsing order is stored when the
    // next section is entered. Sections 1, 3, 4 and 6 do that here, section 5 does it at the end
    // of EnterSources, and section 2 itself does it when its device is chosen.
    case TEXT_SECTION_DEVICES: StoreParsingOrder(); break;
    case TEXT_SECTION_PARSING:
        // The list must be filled first, because OnParsingDeviceChanged reads the device from the
        // selected row.
        FillDeviceList(m_controls.Get<CSkinCombo>(IDC_PARSE_DEVICE), section);
        OnParsingDeviceChanged();
        break;
    case TEXT_SECTION_DATABASE:
        StoreParsingOrder();
        EnterDatabaseSection();
        break;
    case TEXT_SECTION_ITEMSEARCH:
        StoreParsingOrder();
        EnterItemSearchSection();
        break;
    case TEXT_SECTION_SOURCES: EnterSources(); break;
    case TEXT_SECTION_XML:
        // An order typed in section 2 is kept before another device loads.
        StoreParsingOrder();
        EnterXmlSection();
        break;
    default: break;
    }
}

// Lists the mapped devices a section can work on: section 2 takes those for which GetUseExternal
// is 0, section 6 those for which GetUseXML is not 0. Rows can thus be fewer than mapped devices,
// so the device number is kept as item data. The current device stays selected if it is listed;
// otherwise the first row is chosen.
void CTextCapturePage::FillDeviceList(CSkinCombo* list, int section)
{
    if (!list)
        return;
    list->ResetContent();
    const char* folder = m_strProgramFolder.c_str();
    const int mapped = m_rovenna.GetMapDeviceLength(folder);
    int remembered = -1;
    for (int i = 1; i <= mapped; ++i) {
        const int device = m_rovenna.GetMapDeviceIndex(folder, i);
        char name[256];
        if (!m_rovenna.GetDeviceName(device, name, 255))
            continue;
        if (section == TEXT_SECTION_PARSING && m_rovenna.GetUseExternal(device) != 0)
            continue;
        if (section == TEXT_SECTION_XML && m_rovenna.GetUseXML(device) == 0)
            continue;
        const int at = list->AddString(name);
        list->SetItemData(at, static_cast<win::DWORD_PTR>(device));
        if (device == m_controller.GetCurrentDevice())
            remembered = at;
    }
    list->SetCurSel(remembered >= 0 ? remembered : 0);
}

win::BOOL CTextCapturePage::OnCommand(int id, int code)
{
    if (code == BN_CLICKED) {
        // A click on the radio button of the section already shown counts as handled but does
        // nothing, so it causes no commit and no reload.
        for (int section = 1; section <= 6; ++section) {
            if (id == kSectionRadios[section]) {
                if (section != m_controller.GetSection())
                    OnSection(section);
                return win::TRUE;
            }
        }
        for (int type = 1; type <= 8; ++type) {
            if (id == kRuleButtons[type]) {
                EditRules(type);
                return win::TRUE;
            }
        }
        switch (id) {
        // Apply has its case here. IDC_OK has none in this switch, so it goes on to the handlers
        // below.
        case IDC_APPLY: OnApply(); return win::TRUE;
        case IDC_NEW: OnNewDevice(); return win::TRUE;
        case IDC_DELETE: OnDeleteDevice(); return win::TRUE;
        case IDC_MAP: OnMapDevice(); return win::TRUE;
        case IDC_UNMAP: OnUnmapDevice(); return win::TRUE;
        case IDC_OPTIONS: OnDeviceOptions(true); return win::TRUE;
        case IDC_TEST: OnTestSource(); return win::TRUE;
        case IDC_FONT: OnChooseFont(); return win::TRUE;
        case IDC_LINES_CHECK: OnLinesCheck(); return win::TRUE;
        default: break;
        }
    }
    // The handlers of sections 3, 6 and 4 see the command next, before the combo changes below.
    // The first one that reports it as handled ends the search.
    if (OnDatabaseCommand(id, code) || OnXmlCommand(id, code) || OnItemSearchCommand(id, code))
        return win::TRUE;
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case IDC_PARSE_DEVICE: OnParsingDeviceChanged(); return win::TRUE;
        case IDC_SRC_DEVICE: OnSourceDeviceChanged(); return win::TRUE;
        case IDC_PROTOCOL: OnProtocolChanged(); return win::TRUE;
        case IDC_CONNECTED: OnConnectedSourceChanged(); return win::TRUE;
        default: break;
        }
    }
    return CSettingPage::OnCommand(id, code);
}

win::BOOL CTextCapturePage::OnNotify(int id, int code, void* payload)
{
    if (id == 13042 && code == NM_DBLCLK) {
        // A double click with no row selected edits nothing.
        if (CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(13042); list && list->GetNextItem(-1, LVNI_SELECTED) >= 0)
            OnEditItemSearch();
        return win::TRUE;
    }
    // A double click with no row selected is ignored in silence; the message asking for a device
    // is kept for the button.
    if (id == IDC_DEVICES && code == NM_DBLCLK) {
        OnDeviceOptions(false);
        return win::TRUE;
    }
    return CSettingPage::OnNotify(id, code, payload);
}

// Section 3 is not among the controller's steps, so its values are stored here while it is the
// section shown; if it was left earlier, OnSection has stored them already. Confirm runs before
// EndDialog because its hooks read the controls.
void CTextCapturePage::OnOK()
{
    if (m_controller.GetSection() == TEXT_SECTION_DATABASE)
        StoreDatabaseSettings();
    m_controller.Confirm(true);
    EndDialog(win::IDOK);
}

// Runs the same steps as OnOK but leaves the page open. Passing false makes Confirm store the
// loaded source without loading it again.
void CTextCapturePage::OnApply()
{
    if (m_controller.GetSection() == TEXT_SECTION_DATABASE)
        StoreDatabaseSettings();
    m_controller.Confirm(false);
}

// ---- section 1 ----------------------------------------------------------------

void CTextCapturePage::InsertListRow(CSkinListCtrl* list, const char* text, int device)
{
    if (!list)
        return;
    // Row and device number drift apart as soon as a device is deleted or the mapping differs from
    // the device list, so the number is stored with the row and read back from there.
    const int row = list->InsertItem(list->GetItemCount(), text);
    list->SetItemData(row, static_cast<win::DWORD_PTR>(device));
}

// Device numbers run from 1 to the stored highest, and a number without a name is skipped, so gaps
// are normal. The scan goes upwards and leaves the rows in ascending order, which SaveDevices
// depends on.
void CTextCapturePage::LoadDevices()
{
    CSkinListCtrl* devices = m_controls.Get<CSkinListCtrl>(IDC_DEVICES);
    CSkinListCtrl* mapped = m_controls.Get<CSkinListCtrl>(IDC_MAPPED);
    CRovennaExt loader;
    m_nHighest = loader.GetMaxDeviceIndex();
    for (int i = 1; i <= m_nHighest; ++i) {
        char name[256];
        if (loader.GetDeviceName(i, name, 255))
            InsertListRow(devices, name, i);
    }
    const char* folder = m_strProgramFolder.c_str();
    const int n = loader.GetMapDeviceLength(folder);
    for (int i = 1; i <= n; ++i) {
        const int device = loader.GetMapDeviceIndex(folder, i);
        // The mapping holds numbers, not names, so the name is looked up in the rows just loaded.
        // A mapped number with no such row is still listed, without a name, and keeps its place
        // when the mapping is saved.
        std::string name;
        for (int row = 0; devices && row < devices->GetItemCount(); ++row) {
            if (static_cast<int>(devices->GetItemData(row)) == device) {
                name = devices->GetItemText(row, 0);
                break;
            }
        }
        InsertListRow(mapped, name.c_str(), device);
    }
}

// Relies on the rows being in ascending device order, as LoadDevices and OnNewDevice leave them.
// The variable previous holds the last number handled, so the inner loop visits the numbers
// missing between two rows. With rows 1, 3 and 6 it visits 2, then 4 and 5; the length becomes 3
// and the highest number 6.
void CTextCapturePage::SaveDevices()
{
    CSkinListCtrl* devices = m_controls.Get<CSkinListCtrl>(IDC_DEVICES);
    CSkinListCtrl* mapped = m_controls.Get<CSkinListCtrl>(IDC_MAPPED);
    // Without both lists nothing is saved, so a missing control cannot be taken for an empty list
    // and wipe the stored devices.
    if (!devices || !mapped)
        return;
    CRovennaExt saver;
    int previous = 0, highest = 0;
    for (int row = 0; row < devices->GetItemCount(); ++row) {
        const int device = static_cast<int>(devices->GetItemData(row));
        for (int k = previous + 1; k < device; ++k)
            saver.SetDeviceName(k, "");
        saver.SetDeviceName(device, devices->GetItemText(row, 0).c_str());
        saver.CheckFileExist(device, 1);
        highest = std::max(highest, device);
        previous = device;
    }
    saver.SetDeviceLength(devices->GetItemCount());
    saver.SetMaxDeviceIndex(highest);
    const char* folder = m_strProgramFolder.c_str();
    // Places in the mapping count from 1, rows from 0, hence row + 1. The length, written after
    // the places, tells LoadDevices how many of them to read.
    for (int row = 0; row < mapped->GetItemCount(); ++row)
        saver.SetMapDeviceIndex(folder, row + 1, static_cast<int>(mapped->GetItemData(row)));
    saver.SetMapDeviceLength(folder, mapped->GetItemCount());
}

void CTextCapturePage::OnNewDevice()
{
    CSkinListCtrl* devices = m_controls.Get<CSkinListCtrl>(IDC_DEVICES);
    if (!devices)
        return;
    // OnDeleteDevice does not lower m_nHighest, so a new device does not take over the number of
    // one just deleted. Being the highest so far and added at the end, the new row also keeps the
    // ascending order that SaveDevices needs.
    ++m_nHighest;
    // A number above the stored highest names no device; what the library
    // still holds under it is a new device's options from a page that was
    // closed without saving, and the new device starts without them.
    if (!m_rovenna.LoadDevice(m_nHighest) && m_rovenna.CheckFileExist(m_nHighest, 0))
        m_rovenna.SetDeviceName(m_nHighest, "");
    InsertListRow(devices, "New Device", m_nHighest);
    devices->EnsureVisible(devices->GetItemCount() - 1, win::FALSE);
}

void CTextCapturePage::OnDeleteDevice()
{
    CSkinListCtrl* devices = m_controls.Get<CSkinListCtrl>(IDC_DEVICES);
    CSkinListCtrl* mapped = m_controls.Get<CSkinListCtrl>(IDC_MAPPED);
    const int row = devices ? devices->GetNextItem(-1, LVNI_SELECTED) : -1;
    // Refuses row 0 as well as a missing selection: the first device of the list cannot be
    // deleted.
    if (row <= 0)
        return;
    const auto device = devices->GetItemData(row);
    devices->DeleteItem(row);
    // Runs backwards so that a deletion does not shift rows still to be checked. Without this step
    // the mapping would go on naming a device that has lost its row.
    for (int i = mapped ? mapped->GetItemCount() - 1 : -1; i >= 0; --i) {
        if (mapped->GetItemData(i) == device)
            mapped->DeleteItem(i);
    }
}

void CTextCapturePage::OnMapDevice()
{
    CSkinListCtrl* devices = m_controls.Get<CSkinListCtrl>(IDC_DEVICES);
    CSkinListCtrl* mapped = m_controls.Get<CSkinListCtrl>(IDC_MAPPED);
    const int row = devices ? devices->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0 || !mapped)
        return;
    const auto device = devices->GetItemData(row);
    // A device can be mapped once. Duplicates are found by number and not by name, since two
    // devices may share a name: each new one starts as "New Device".
    for (int i = 0; i < mapped->GetItemCount(); ++i) {
        if (mapped->GetItemData(i) == device) {
            SkinMessageBox(kTextAlreadyMapped, win::MB_OK, nullptr, this);
            return;
        }
    }
    InsertListRow(mapped, devices->GetItemText(row, 0).c_str(), static_cast<int>(device));
    mapped->EnsureVisible(mapped->GetItemCount() - 1, win::FALSE);
}

void CTextCapturePage::OnUnmapDevice()
{
    // Just the mapping goes; the device keeps its row in the other list and can be mapped again.
    CSkinListCtrl* mapped = m_controls.Get<CSkinListCtrl>(IDC_MAPPED);
    const int row = mapped ? mapped->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row >= 0)
        mapped->DeleteItem(row);
}

// Opens the options of the selected device. The dialog is given m_rovenna to work on, but the name
// passes through a local buffer and reaches just the two lists here; SaveDevices stores it later.
void CTextCapturePage::OnDeviceOptions(bool fromButton)
{
    CSkinListCtrl* devices = m_controls.Get<CSkinListCtrl>(IDC_DEVICES);
    const int row = devices ? devices->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0) {
        if (fromButton)
            SkinMessageBox(kTextSelectDevice, win::MB_OK, nullptr, this);
        return;
    }
    char name[kNameBufferSize];
    CopyToField(name, sizeof(name), devices->GetItemText(row, 0));
    const int device = static_cast<int>(devices->GetItemData(row));
    // The library keeps options only for a device it holds: a new device,
    // not yet saved, gets its place now so that what the user sets here
    // stays (the list's save names it later).
    m_rovenna.CheckFileExist(device, 1);
    // DoModal runs an event loop, and the page can be destroyed while it lasts. The QPointer then
    // turns null, and the method leaves without touching the lists, which would be gone with the
    // page. That is why self is tested after DoModal and not before.
    QPointer<CTextCapturePage> self(this);
    CParseOptionsDlg options(this);
    options.SetNameBuffer(name);
    options.SetRovennaExt(&m_rovenna);
    options.SetDeviceIndex(device);
    if (options.DoModal() != win::IDOK || !self)
        return;
    devices->SetItemText(row, 0, name);
    // The mapped list keeps its own copy of the name, so a renamed device has to be renamed there
    // too.
    if (CSkinListCtrl* mapped = m_controls.Get<CSkinListCtrl>(IDC_MAPPED)) {
        for (int i = 0; i < mapped->GetItemCount(); ++i) {
            if (static_cast<int>(mapped->GetItemData(i)) == device)
                mapped->SetItemText(i, 0, name);
        }
    }
}

// ---- section 2 ----------------------------------------------------------------

void CTextCapturePage::LoadParsingOrder()
{
    // -1 means that no device has been chosen yet; the fields are then left as they are.
    const int device = m_controller.GetCurrentDevice();
    if (device == -1)
        return;
    // Of the array, order[0] goes to the second field and so on up to order[5] in the seventh. The
    // library is told the array's size in bytes, not its count.
    int order[ROVENNA_ORDER_COUNT] = {};
    m_rovenna.GetParsingOrder(device, order, sizeof(order));
    SetEditText(IDC_ORDER_FIRST, "1");
    for (int i = 0; i < 6; ++i)
        SetEditText(IDC_ORDER_FIRST + 1 + i, std::to_string(order[i]));
    SetEditText(IDC_ORDER_LAST, "8");
}

void CTextCapturePage::StoreParsingOrder()
{
    const int device = m_controller.GetCurrentDevice();
    if (device == -1)
        return;
    // The array starts as zeros and just the first six places are filled, so any further place is
    // passed as 0. The fields are read even while section 2 is hidden, which lets OnSection and
    // the controller call this at any time after the controls exist.
    int order[ROVENNA_ORDER_COUNT] = {};
    for (int i = 0; i < 6; ++i)
        order[i] = LeadingNumber(EditText(IDC_ORDER_FIRST + 1 + i));
    m_rovenna.SetParsingOrder(device, order, sizeof(order));
}

void CTextCapturePage::OnParsingDeviceChanged()
{
    CSkinCombo* list = m_controls.Get<CSkinCombo>(IDC_PARSE_DEVICE);
    if (!list || list->GetCurSel() < 0)
        return;
    // Must come before SetCurrentDevice. StoreParsingOrder writes the fields to the current
    // device, so after the change the old device's order would land on the new one.
    // LoadParsingOrder comes last because it reads the current device as well.
    StoreParsingOrder();
    const int device = static_cast<int>(list->GetItemData(list->GetCurSel()));
    // If the device cannot be loaded, or GetUseExternal is not 0 for it, the buttons of rule types
    // 1 to 6 are disabled. The buttons of types 7 and 8 are left as they are.
    const bool enable = m_rovenna.LoadDevice(device) && m_rovenna.GetUseExternal(device) == 0;
    for (int type = 1; type <= 6; ++type)
        m_controls.Enable(kRuleButtons[type], enable);
    m_controller.SetCurrentDevice(device);
    LoadParsingOrder();
}

void CTextCapturePage::EditRules(int type)
{
    // Guards the lookup in kRuleTypeNames, which is indexed by the type.
    if (type < 1 || type > 8)
        return;
    CParseRuleListDlg rules(this);
    rules.SetRuleSection(&m_rovenna, m_controller.GetCurrentDevice(), type, kRuleTypeNames[type]);
    rules.DoModal();
}

// ---- section 5 ----------------------------------------------------------------

void CTextCapturePage::FillFixedLists()
{
    // Row order is part of the stored data, because StoreSource saves the row number of these
    // lists and not the text. "Even" is row 2, so byParity becomes 2; 8 data bits is row 3, so
    // byDataBits becomes 3. Moving a text or putting one in between changes the meaning of tables
    // already saved.
    auto fill = [&](int id, std::initializer_list<const char*> texts) {
        if (CSkinCombo* combo = m_controls.Get<CSkinCombo>(id)) {
            for (const char* text : texts)
                combo->AddString(text);
        }
    };
    // A rate is stored as its place in kCaptureBauds, so the order of that array matters in the
    // same way.
    if (CSkinCombo* baud = m_controls.Get<CSkinCombo>(IDC_BAUD)) {
        for (int rate : kCaptureBauds)
            baud->AddString(std::to_string(rate).c_str());
    }
    fill(IDC_PARITY, {"None", "Odd", "Even", "Mark", "Space"});
    fill(IDC_STOPBITS, {"1", "1.5", "2"});
    fill(IDC_FLOW, {"None", "Hardware", "Xon/Xoff"});
    fill(IDC_DATABITS, {"5", "6", "7", "8"});
    if (CSkinCombo* protocol = m_controls.Get<CSkinCombo>(IDC_PROTOCOL)) {
        for (int text : {724, 725, 726})
            protocol->AddString(Vinchar_GetText(text, VINCHAR_SET_MAIN));
    }
}

void CTextCapturePage::BuildTree()
{
    if (!m_pTree)
        return;
    // While this is set, OnTreeSelChanged ignores the signals caused by clearing and filling, when
    // the node list does not yet match the items.
    m_bLoadingTree = true;
    m_pTree->clear();
    std::size_t next = 0;
    // Each item remembers its place in m_nodes. An item beyond the end of that list is still
    // shown, but its number fails the range check in OnTreeSelChanged, so selecting it has no
    // effect.
    auto addNode = [&](QTreeWidgetItem* item, tagNODE node, int image) {
        if (next < m_nodes.size())
            m_nodes[next] = node;
        item->setData(0, Qt::UserRole, static_cast<int>(next++));
        item->setIcon(0, TreeImage(image));
    };
    const int mode = theApp.m_nStartMode;
    // In other start modes just the cameras are listed, and the camera group is then the first
    // item, selected at the end.
    if (mode == START_MODE_MANUAL || mode == START_MODE_RECORDER) {
        std::vector<tagSERIALPORTINFO> ports;
        try {
            if (Lister())
                Lister()(ports);
            else
                ListSerialPorts(ports, 0);
        } catch (const std::exception&) {
            // The page opens with the ports found before the failure.
        }
        auto* comRoot = new QTreeWidgetItem(m_pTree, QStringList(gdi::FromAnsi(Vinchar_GetText(635, VINCHAR_SET_MAIN))));
        addNode(comRoot, {0, SOURCE_SERIAL, -1}, 0);
        for (const tagSERIALPORTINFO& port : ports) {
            // The table has one entry per channel: port 1 is entry 0, and with 16 channels port 17
            // has no place and is not listed. Group nodes carry the index -1 instead.
            if (port.nPortNumber < 1 || port.nPortNumber > m_nChannels)
                continue;
            auto* child = new QTreeWidgetItem(
                comRoot, QStringList(gdi::FromAnsi(Format(Vinchar_GetText(636, VINCHAR_SET_MAIN), port.nPortNumber))));
            addNode(child, {1, SOURCE_SERIAL, port.nPortNumber - 1}, 1);
        }
        auto* lanRoot = new QTreeWidgetItem(m_pTree, QStringList(gdi::FromAnsi(Vinchar_GetText(637, VINCHAR_SET_MAIN))));
        addNode(lanRoot, {0, SOURCE_NETWORK, -1}, 0);
        for (int j = 0; j < m_nChannels; ++j) {
            auto* child =
                new QTreeWidgetItem(lanRoot, QStringList(gdi::FromAnsi(Format(Vinchar_GetText(638, VINCHAR_SET_MAIN), j + 1))));
            addNode(child, {1, SOURCE_NETWORK, j}, 1);
        }
    }
    auto* camRoot = new QTreeWidgetItem(m_pTree, QStringList(gdi::FromAnsi(Vinchar_GetText(639, VINCHAR_SET_MAIN))));
    addNode(camRoot, {0, SOURCE_CAMERA, -1}, 2);
    for (int j = 0; j < m_nChannels; ++j) {
        auto* child =
            new QTreeWidgetItem(camRoot, QStringList(gdi::FromAnsi(Format(Vinchar_GetText(364, VINCHAR_SET_MAIN), j + 1))));
        addNode(child, {1, SOURCE_CAMERA, j}, 3);
    }
    // The flag is dropped before the first item is selected, because this selection has to reach
    // OnTreeSelChanged: it sets the selected kind and index from which EnterSources starts.
    m_bLoadingTree = false;
    m_pTree->setCurrentItem(m_pTree->topLevelItem(0));
}

void CTextCapturePage::OnTreeSelChanged(QTreeWidgetItem* item)
{
    if (!item || m_bLoadingTree)
        return;
    const int at = item->data(0, Qt::UserRole).toInt();
    if (at < 0 || at >= static_cast<int>(m_nodes.size()))
        return;
    const tagNODE node = m_nodes[static_cast<std::size_t>(at)];
    // A group with children opens and passes the selection to its first child; setCurrentItem
    // enters this method again for that child, and the inner call does the rest. A group without
    // children, such as the serial ports when none were found, goes on below with index 0 and
    // bChild 0, which makes LoadSource disable the device choice.
    if (!node.bChild && item->childCount() > 0) {
        item->setExpanded(true);
        m_pTree->setCurrentItem(item->child(0));
        return;
    }
    m_bChildSelected = node.bChild;
    m_nSelectedKind = node.nKind;
    m_nSelectedIndex = node.bChild ? node.nIndex : 0;
    SelectSource(m_nSelectedKind, m_nSelectedIndex);
}

// Moves the fields from the loaded entry to another one. StoreSource comes first, while
// m_nLoadedKind and m_nLoadedIndex still name the old entry; changing them earlier would write its
// fields to the wrong place. Storing first also lets the connection list of a camera see a device
// that was just given to a port.
void CTextCapturePage::SelectSource(int kind, int index)
{
    if (m_nLoadedKind >= 0) {
        StoreSource();
        m_nLoadedIndex = index;
        LoadSource(kind, index);
        HideAllSections();
        ShowSection(TEXT_SECTION_SOURCES);
        m_nLoadedKind = kind;
        ShowSourcePage(kind);
    }
    // With no kind loaded yet, the kind is noted and nothing else happens: there are no loaded
    // fields to store, and EnterSources does the first load when section 5 is opened.
    m_nLoadedKind = kind;
}

void CTextCapturePage::ShowSourcePage(int kind)
{
    // The other kinds are hidden before the wanted one is shown, because the kinds share controls.
    // In the opposite order, hiding the network list would take the device choice away from a
    // serial page.
    for (int other = 0; other < 3; ++other) {
        if (other == kind)
            continue;
        for (int id : SourcePageIds(other))
            if (QWidget* w = m_controls.Find(id))
                w->hide();
    }
    for (int id : SourcePageIds(kind))
        if (QWidget* w = m_controls.Find(id))
            w->show();
    NameLoadedSource(kind);
}

void CTextCapturePage::NameLoadedSource(int kind)
{
    // The first frame of the sub-page names the entry it edits, so that the
    // fields are never taken for another source's.
    const int index = m_nLoadedIndex + 1;
    std::string name;
    // The camera values are the default; serial and network both put their caption on the line
    // frame. The caption becomes the name with its number, a colon and the frame's own text. The
    // number counts from 1, so entry 0 is shown as 1.
    int frame = IDC_CAM_CONNECT_FRAME, caption = 642;
    if (kind == SOURCE_SERIAL) {
        name = Format(Vinchar_GetText(636, VINCHAR_SET_MAIN), index);
        frame = IDC_SRC_LINE;
        caption = 634;
    } else if (kind == SOURCE_NETWORK) {
        name = Format(Vinchar_GetText(638, VINCHAR_SET_MAIN), index);
        frame = IDC_SRC_LINE;
        caption = 634;
    } else {
        name = Format(Vinchar_GetText(364, VINCHAR_SET_MAIN), index);
    }
    if (CSkinPanel* panel = m_controls.Get<CSkinPanel>(frame))
        panel->SetCaption(panel->GetCaptionX(), panel->GetCaptionY(),
                          (name + ": " + Vinchar_GetText(caption, VINCHAR_SET_MAIN)).c_str());
}

void CTextCapturePage::EnterSources()
{
    // The source device choice lists the mapped devices.
    if (CSkinCombo* devices = m_controls.Get<CSkinCombo>(IDC_SRC_DEVICE)) {
        // Rebuilt at each entry because section 1 may have changed the mapping; when that section
        // is left, SwitchSection has saved its lists just before. Row 0 has data 0 and stands for
        // no device, which is why other methods take a row above 0 to mean that a device is set.
        devices->ResetContent();
        devices->AddString(Vinchar_GetText(664, VINCHAR_SET_MAIN));
        devices->SetItemData(0, 0);
        const char* folder = m_strProgramFolder.c_str();
        const int mapped = m_rovenna.GetMapDeviceLength(folder);
        for (int i = 1; i <= mapped; ++i) {
            const int device = m_rovenna.GetMapDeviceIndex(folder, i);
            char name[256];
            if (m_rovenna.GetDeviceName(device, name, 255)) {
                const int at = devices->AddString(name);
                devices->SetItemData(at, static_cast<win::DWORD_PTR>(device));
            }
        }
    }
    // Sets the loaded entry directly instead of going through SelectSource, which would first
    // store whatever the fields hold. In embedded mode the tree has just cameras, so the section
    // starts with the first camera whatever was selected before.
    if (theApp.m_nStartMode == START_MODE_EMBEDDED) {
        m_nLoadedKind = SOURCE_CAMERA;
        m_nLoadedIndex = 0;
    } else {
        m_nLoadedKind = m_nSelectedKind;
        m_nLoadedIndex = m_nSelectedIndex;
    }
    LoadSource(m_nLoadedKind, m_nLoadedIndex);
    ShowSourcePage(m_nLoadedKind);
    EnableSourceFields();
    // From now on Confirm also stores the loaded source, writes the tables again and sends the
    // recorder its notice.
    m_controller.SetSourcesVisited();
    StoreParsingOrder();
}

void CTextCapturePage::EnableSourceFields()
{
    // A missing selection gives -1 and so counts as no device, like row 0.
    const bool deviceSet = ComboIndex(IDC_SRC_DEVICE) > 0;
    if (m_nLoadedKind == SOURCE_SERIAL) {
        for (int id : {IDC_PARITY, IDC_BAUD, IDC_STOPBITS, IDC_FLOW, IDC_DATABITS})
            m_controls.Enable(id, deviceSet);
    } else if (m_nLoadedKind == SOURCE_NETWORK) {
        for (int id : {IDC_PROTOCOL, IDC_PORT, IDC_ADDRESS, IDC_POLL_FIRST, IDC_POLL_LAST})
            m_controls.Enable(id, deviceSet);
    }
    if (m_nLoadedKind != SOURCE_CAMERA)
        m_controls.Enable(IDC_TEST, deviceSet);
}

// Returns 0 for a missing combo and for no selection. The none rows carry the same value, so a
// caller needs a single test for "nothing chosen".
int CTextCapturePage::ComboData(int id) const
{
    const CSkinCombo* combo = m_controls.Get<CSkinCombo>(id);
    const int at = combo ? combo->GetCurSel() : -1;
    return at >= 0 ? static_cast<int>(combo->GetItemData(at)) : 0;
}

// -1 covers both a missing combo and no selection. StoreSource raises it to 0 before it stores a
// row number.
int CTextCapturePage::ComboIndex(int id) const
{
    const CSkinCombo* combo = m_controls.Get<CSkinCombo>(id);
    return combo ? combo->GetCurSel() : -1;
}

// Selects a row by its item data and falls back to row 0. A stored device that is no longer mapped
// therefore shows as none, and the next StoreSource writes that 0 to the table.
void CTextCapturePage::SelectData(int id, int data)
{
    CSkinCombo* combo = m_controls.Get<CSkinCombo>(id);
    if (!combo)
        return;
    for (int i = 0; i < combo->GetCount(); ++i) {
        if (static_cast<int>(combo->GetItemData(i)) == data) {
            combo->SetCurSel(i);
            return;
        }
    }
    combo->SetCurSel(0);
}

// A missing field reads as empty text. StoreSource asks Find first, so that it does not mistake a
// missing field for one the user has cleared.
std::string CTextCapturePage::EditText(int id) const
{
    const CSkinEdit* edit = m_controls.Get<CSkinEdit>(id);
    return edit ? edit->GetWindowText() : std::string();
}

void CTextCapturePage::SetEditText(int id, const std::string& text)
{
    if (CSkinEdit* edit = m_controls.Get<CSkinEdit>(id))
        edit->SetWindowText(text.c_str());
}

bool CTextCapturePage::Checked(int id) const
{
    const CSkinButton* check = m_controls.Get<CSkinButton>(id);
    return check && check->GetCheck() == BST_CHECKED;
}

// Fills both lists so that the row number equals the polling ID, with row 0 for none. When the
// device allows polling, no row is selected here and the caller must do it, as LoadSource and
// OnSourceDeviceChanged do. Otherwise row 0 is the single row, and both lists are disabled.
void CTextCapturePage::FillPollingLists(int device)
{
    const bool polling = device > 0 && m_rovenna.GetEnableSubDevice(device) != 0;
    for (int id : {IDC_POLL_FIRST, IDC_POLL_LAST}) {
        CSkinCombo* combo = m_controls.Get<CSkinCombo>(id);
        if (!combo)
            continue;
        combo->ResetContent();
        combo->AddString("Not Select");
        combo->SetItemData(0, 0);
        if (polling) {
            for (int n = 1; n <= kPollingIds; ++n) {
                const int at = combo->AddString(std::to_string(n).c_str());
                combo->SetItemData(at, static_cast<win::DWORD_PTR>(n));
            }
        } else {
            combo->SetCurSel(0);
        }
        m_controls.Enable(id, polling);
    }
}

// connectData packs a table and an entry as type * 100 + index: 103 is entry 3 of m_com, shown as
// "Com 4", and 207 is entry 7 of m_lan, shown as "Lan 8". With at most 32 channels the index stays
// below 100. The none value 0, or an index beyond the table, gives 0 for no device.
int CTextCapturePage::SourceDeviceOf(int connectData) const
{
    const int type = connectData / 100, index = connectData % 100;
    if (type == 1 && index < static_cast<int>(m_com.size()))
        return m_com[static_cast<std::size_t>(index)].nDeviceType;
    if (type == 2 && index < static_cast<int>(m_lan.size()))
        return m_lan[static_cast<std::size_t>(index)].nDeviceType;
    return 0;
}

// Offers the IDs in the polling range of the connected source, both ends included: 3 to 5 gives
// three rows. The caller selects the row.
void CTextCapturePage::FillDeviceIds(int connectData)
{
    CSkinCombo* ids = m_controls.Get<CSkinCombo>(IDC_DEVICE_ID);
    if (!ids)
        return;
    ids->ResetContent();
    const int type = connectData / 100, index = connectData % 100;
    int first = 0, last = 0;
    if (type == 1 && index < static_cast<int>(m_com.size())) {
        first = m_com[static_cast<std::size_t>(index)].nStartPollingID;
        last = m_com[static_cast<std::size_t>(index)].nEndPollingID;
    } else if (type == 2 && index < static_cast<int>(m_lan.size())) {
        first = m_lan[static_cast<std::size_t>(index)].nStartPollingID;
        last = m_lan[static_cast<std::size_t>(index)].nEndPollingID;
    }
    // Both ends must be set; a 0 at either one means that no range was chosen, and just the none
    // row is offered.
    if (first != 0 && last != 0) {
        // The second condition ends the loop after 256 rows, so a very wide range in the table
        // cannot flood the list.
        for (int n = first; n <= last && n - first < 256; ++n) {
            const int at = ids->AddString(std::to_string(n).c_str());
            ids->SetItemData(at, static_cast<win::DWORD_PTR>(n));
        }
    } else {
        ids->AddString("Not Select");
        ids->SetItemData(0, 0);
    }
}

// Row number and item data are both the sub-device number, with 0 for none, which is what allows
// LoadSource to select the stored number as a row. At most 255 sub-devices are listed.
void CTextCapturePage::FillSubDevices(int device)
{
    CSkinCombo* subs = m_controls.Get<CSkinCombo>(IDC_SUBDEVICE);
    if (!subs)
        return;
    subs->ResetContent();
    subs->AddString("Not Select");
    subs->SetItemData(0, 0);
    const unsigned count = device > 0 ? std::min(m_rovenna.GetSubDeviceCount(device), 255u) : 0u;
    for (unsigned k = 1; k <= count; ++k) {
        char text[32];
        // The first four are named readers, and the count starts again for the inputs: 4 is
        // "Reader 4", 5 is "Input 1" and 6 is "Input 2".
        if (k <= 4)
            std::snprintf(text, sizeof(text), "Reader %u", k);
        else
            std::snprintf(text, sizeof(text), "Input %u", k - 4);
        const int at = subs->AddString(text);
        subs->SetItemData(at, k);
    }
}

// Fills the fields from one table entry. It does not change m_nLoadedKind or m_nLoadedIndex; the
// callers keep those in step. An index outside the channels leaves the fields as they were. Lists
// that depend on another choice are refilled before a row is selected in them.
void CTextCapturePage::LoadSource(int kind, int index)
{
    if (index < 0 || index >= m_nChannels)
        return;
    const auto i = static_cast<std::size_t>(index);
    if (kind == SOURCE_SERIAL || kind == SOURCE_NETWORK) {
        const int device = kind == SOURCE_SERIAL ? m_com[i].nDeviceType : m_lan[i].nDeviceType;
        // A group node without children has no entry of its own, so its device choice is locked.
        m_controls.Enable(IDC_SRC_DEVICE, m_bChildSelected != 0);
        SelectData(IDC_SRC_DEVICE, device);
        // Read back from the combo instead of taken from the table. If the stored device is not in
        // the list, row 0 is selected, chosen is 0, and the line fields below are reset and
        // disabled to match what is shown.
        const int chosen = ComboData(IDC_SRC_DEVICE);
        const bool deviceSet = chosen != 0;
        FillPollingLists(chosen);
        if (kind == SOURCE_SERIAL) {
            const tagCAPTURECOM& e = m_com[i];
            const std::pair<int, int> lists[] = {{IDC_PARITY, e.byParity},
                                                 {IDC_BAUD, e.byBaud},
                                                 {IDC_STOPBITS, e.byStopBits},
                                                 {IDC_FLOW, e.byFlow},
                                                 {IDC_DATABITS, e.byDataBits}};
            for (const auto& [id, value] : lists) {
                m_controls.Enable(id, deviceSet);
                if (CSkinCombo* combo = m_controls.Get<CSkinCombo>(id))
                    combo->SetCurSel(deviceSet ? value : 0);
            }
        } else {
            const tagCAPTURELAN& e = m_lan[i];
            m_controls.Enable(IDC_PROTOCOL, deviceSet);
            if (CSkinCombo* protocol = m_controls.Get<CSkinCombo>(IDC_PROTOCOL))
                protocol->SetCurSel(deviceSet ? e.byProtocolType : 0);
            m_controls.Enable(IDC_PORT, deviceSet);
            SetEditText(IDC_PORT, deviceSet ? std::to_string(e.nPort) : "0");
            const int protocol = ComboIndex(IDC_PROTOCOL);
            // The address counts for the first protocol, and for the second one just when the
            // device has polling enabled.
            const bool address =
                deviceSet && (protocol == 0 || (protocol == 1 && m_rovenna.GetEnablePolling(chosen) != 0));
            // strnlen stops at kAddressMax, so an address that fills its field without a
            // terminator is not read past the end.
            SetEditText(IDC_ADDRESS, address ? std::string(e.szAddress, strnlen(e.szAddress, kAddressMax)) : "");
            m_controls.Enable(IDC_ADDRESS, address);
        }
        const int first = kind == SOURCE_SERIAL ? m_com[i].nStartPollingID : m_lan[i].nStartPollingID;
        const int last = kind == SOURCE_SERIAL ? m_com[i].nEndPollingID : m_lan[i].nEndPollingID;
        if (CSkinCombo* combo = m_controls.Get<CSkinCombo>(IDC_POLL_FIRST))
            combo->SetCurSel(deviceSet ? first : 0);
        if (CSkinCombo* combo = m_controls.Get<CSkinCombo>(IDC_POLL_LAST))
            combo->SetCurSel(deviceSet ? last : 0);
        m_controls.Enable(IDC_TEST, deviceSet);
        return;
    }
    const tagCAPTURECAM& e = m_cam[i];
    // Working copies of the camera's font and colour. The font dialog changes these, and the table
    // entry follows when StoreSource runs.
    m_lfOverlay = e.lf;
    m_crOverlay = e.crColor;
    // Ports and network entries are offered here if they have a device. Their data is built the
    // way SourceDeviceOf takes it apart: the first com entry is 100, the first lan entry 200.
    if (CSkinCombo* connected = m_controls.Get<CSkinCombo>(IDC_CONNECTED)) {
        connected->ResetContent();
        connected->AddString("Not Select");
        connected->SetItemData(0, 0);
        for (int c = 0; c < m_nChannels; ++c) {
            if (m_com[static_cast<std::size_t>(c)].nDeviceType > 0) {
                const int at = connected->AddString(("Com " + std::to_string(c + 1)).c_str());
                connected->SetItemData(at, static_cast<win::DWORD_PTR>(100 + c));
            }
        }
        for (int c = 0; c < m_nChannels; ++c) {
            if (m_lan[static_cast<std::size_t>(c)].nDeviceType > 0) {
                const int at = connected->AddString(("Lan " + std::to_string(c + 1)).c_str());
                connected->SetItemData(at, static_cast<win::DWORD_PTR>(200 + c));
            }
        }
    }
    // A stored connection whose source has lost its device is not found and falls back to row 0.
    // The steps below use the value read back from the combo, so the ID and sub-device lists fit
    // the connection shown and not the one stored.
    SelectData(IDC_CONNECTED, e.byConnectType * 100 + e.byConnectIndex);
    const int connectData = ComboData(IDC_CONNECTED);
    const int sourceDevice = SourceDeviceOf(connectData);
    FillDeviceIds(connectData);
    SelectData(IDC_DEVICE_ID, e.nDeviceID);
    m_controls.Enable(IDC_DEVICE_ID, sourceDevice > 0 && m_rovenna.GetEnableDeviceID(sourceDevice) != 0);
    FillSubDevices(sourceDevice);
    // The stored number is used as a row, so it is checked against the list just refilled; a
    // number the device does not have gives row 0.
    if (CSkinCombo* subs = m_controls.Get<CSkinCombo>(IDC_SUBDEVICE))
        subs->SetCurSel(e.nSubDeviceID >= 0 && e.nSubDeviceID < subs->GetCount() ? e.nSubDeviceID : 0);
    m_controls.Enable(IDC_SUBDEVICE, sourceDevice > 0 && m_rovenna.GetEnableSubDevice(sourceDevice) != 0);
    SetEditText(IDC_YPOS, std::to_string(e.byYPos));
    SetEditText(IDC_DWELL, std::to_string(e.nDwellTime));
    SetEditText(IDC_SAVETIME, std::to_string(e.nSaveTime));
    SetEditText(IDC_LINES, std::to_string(e.byLines));
    SelectData(IDC_OVERLAY, e.nUseOverlay);
    // A stored line count of 0 is shown as the checked box. OnLinesCheck follows to enable or
    // disable the number field accordingly.
    if (CSkinButton* check = m_controls.Get<CSkinButton>(IDC_LINES_CHECK))
        check->SetCheck(e.byLines == 0 ? BST_CHECKED : BST_UNCHECKED);
    OnLinesCheck();
    if (m_pSample)
        m_pSample->update();
}

// Copies the fields into the entry named by m_nLoadedKind and m_nLoadedIndex. This changes memory
// alone; the controller's table hook writes the registry. A control that does not exist leaves its
// value in the entry untouched.
void CTextCapturePage::StoreSource()
{
    if (m_nLoadedKind < 0 || m_nLoadedIndex < 0 || m_nLoadedIndex >= m_nChannels)
        return;
    const auto i = static_cast<std::size_t>(m_nLoadedIndex);
    // Stores a combo's row number in a field of whatever integer type the table uses; no selection
    // becomes 0.
    auto index = [&](int id, auto& field) {
        if (m_controls.Find(id))
            field = static_cast<std::remove_reference_t<decltype(field)>>(std::max(ComboIndex(id), 0));
    };
    if (m_nLoadedKind == SOURCE_SERIAL) {
        tagCAPTURECOM& e = m_com[i];
        if (m_controls.Find(IDC_SRC_DEVICE))
            e.nDeviceType = ComboData(IDC_SRC_DEVICE);
        index(IDC_PARITY, e.byParity);
        index(IDC_BAUD, e.byBaud);
        index(IDC_STOPBITS, e.byStopBits);
        index(IDC_FLOW, e.byFlow);
        index(IDC_DATABITS, e.byDataBits);
        index(IDC_POLL_FIRST, e.nStartPollingID);
        index(IDC_POLL_LAST, e.nEndPollingID);
        // Set at each store of a serial entry, changed or not. Merely opening such an entry and
        // pressing OK is therefore enough for Confirm to restart a running capture program.
        // Network entries do the same below.
        m_controller.SetRestart();
    } else if (m_nLoadedKind == SOURCE_NETWORK) {
        tagCAPTURELAN& e = m_lan[i];
        if (m_controls.Find(IDC_SRC_DEVICE))
            e.nDeviceType = ComboData(IDC_SRC_DEVICE);
        index(IDC_PROTOCOL, e.byProtocolType);
        if (m_controls.Find(IDC_PORT))
            e.nPort = LeadingNumber(EditText(IDC_PORT));
        index(IDC_POLL_FIRST, e.nStartPollingID);
        index(IDC_POLL_LAST, e.nEndPollingID);
        if (m_controls.Find(IDC_ADDRESS))
            CopyToField(e.szAddress, sizeof(e.szAddress), EditText(IDC_ADDRESS));
        m_controller.SetRestart();
    } else {
        tagCAPTURECAM& e = m_cam[i];
        e.lf = m_lfOverlay;
        e.crColor = m_crOverlay;
        if (m_controls.Find(IDC_CONNECTED)) {
            const int data = ComboData(IDC_CONNECTED);
            // Takes type * 100 + index apart again: 207 gives type 2 and index 7, and the none
            // row's 0 gives 0 for both.
            e.byConnectType = static_cast<win::BYTE>(data / 100);
            e.byConnectIndex = static_cast<win::BYTE>(data % 100);
        }
        if (m_controls.Find(IDC_DEVICE_ID))
            e.nDeviceID = ComboData(IDC_DEVICE_ID);
        if (m_controls.Find(IDC_SUBDEVICE))
            e.nSubDeviceID = ComboData(IDC_SUBDEVICE);
        if (m_controls.Find(IDC_YPOS))
            e.byYPos = static_cast<win::BYTE>(LeadingNumber(EditText(IDC_YPOS)) & 0xFF);
        if (m_controls.Find(IDC_DWELL))
            e.nDwellTime = LeadingNumber(EditText(IDC_DWELL));
        if (m_controls.Find(IDC_SAVETIME))
            e.nSaveTime = LeadingNumber(EditText(IDC_SAVETIME));
        if (m_controls.Find(IDC_OVERLAY))
            e.nUseOverlay = ComboData(IDC_OVERLAY);
        // The checked box wins over the number, which may still stand in its disabled field.
        if (Checked(IDC_LINES_CHECK))
            e.byLines = 0;
        else if (m_controls.Find(IDC_LINES))
            e.byLines = static_cast<win::BYTE>(LeadingNumber(EditText(IDC_LINES)) & 0xFF);
    }
}

// Works on the controls alone; the table gets the new device at the next StoreSource. The polling
// lists depend on the device, so they are refilled and set back to row 0, since an ID chosen for
// the old device may not be offered for the new one.
void CTextCapturePage::OnSourceDeviceChanged()
{
    const bool deviceSet = ComboIndex(IDC_SRC_DEVICE) > 0;
    FillPollingLists(ComboData(IDC_SRC_DEVICE));
    for (int id : {IDC_POLL_FIRST, IDC_POLL_LAST})
        if (CSkinCombo* combo = m_controls.Get<CSkinCombo>(id))
            combo->SetCurSel(0);
    if (m_nLoadedKind == SOURCE_SERIAL) {
        for (int id : {IDC_PARITY, IDC_BAUD, IDC_STOPBITS, IDC_FLOW, IDC_DATABITS})
            m_controls.Enable(id, deviceSet);
    } else if (m_nLoadedKind == SOURCE_NETWORK) {
        m_controls.Enable(IDC_PROTOCOL, deviceSet);
        m_controls.Enable(IDC_PORT, deviceSet);
        m_controls.Enable(IDC_ADDRESS, deviceSet && ComboIndex(IDC_PROTOCOL) == 0);
    }
    m_controls.Enable(IDC_TEST, deviceSet);
}

void CTextCapturePage::OnProtocolChanged()
{
    const int protocol = ComboIndex(IDC_PROTOCOL);
    m_controls.Enable(IDC_TEST, protocol != 0);
    int device = 0;
    if (m_nLoadedKind == SOURCE_NETWORK && m_nLoadedIndex >= 0 && m_nLoadedIndex < m_nChannels)
        device = m_lan[static_cast<std::size_t>(m_nLoadedIndex)].nDeviceType;
    // Same condition as in LoadSource, so a change to one belongs in the other too.
    const bool address = protocol == 0 || (protocol == 1 && m_rovenna.GetEnablePolling(device) != 0);
    if (!address)
        SetEditText(IDC_ADDRESS, "");
    m_controls.Enable(IDC_ADDRESS, address);
}

// Follows the order used by LoadSource, but selects the first row of both lists instead of stored
// values, because the old ID and sub-device belonged to another source.
void CTextCapturePage::OnConnectedSourceChanged()
{
    const int data = ComboData(IDC_CONNECTED);
    const int device = SourceDeviceOf(data);
    FillDeviceIds(data);
    if (CSkinCombo* ids = m_controls.Get<CSkinCombo>(IDC_DEVICE_ID))
        ids->SetCurSel(0);
    m_controls.Enable(IDC_DEVICE_ID, device > 0 && m_rovenna.GetEnableDeviceID(device) != 0);
    FillSubDevices(device);
    if (CSkinCombo* subs = m_controls.Get<CSkinCombo>(IDC_SUBDEVICE))
        subs->SetCurSel(0);
    m_controls.Enable(IDC_SUBDEVICE, device > 0 && m_rovenna.GetEnableSubDevice(device) != 0);
}

// Runs after a click and at the end of LoadSource. With the box clear the number is raised to at
// least 1: a 0 would be stored as it stands, and the next load would show it as a checked box.
void CTextCapturePage::OnLinesCheck()
{
    if (Checked(IDC_LINES_CHECK)) {
        m_controls.Enable(IDC_LINES, false);
        return;
    }
    m_controls.Enable(IDC_LINES, true);
    if (LeadingNumber(EditText(IDC_LINES)) <= 0)
        SetEditText(IDC_LINES, "1");
}

// Changes the working copies and repaints the sample; StoreSource puts them into the camera's
// entry.
void CTextCapturePage::SetOverlay(const win::LOGFONTA& lf, win::COLORREF color)
{
    m_lfOverlay = lf;
    m_crOverlay = color;
    if (m_pSample)
        m_pSample->update();
}

void CTextCapturePage::OnChooseFont()
{
    // The dialog gets copies, so cancelling it leaves the overlay as it was.
    win::LOGFONTA lf = m_lfOverlay;
    win::COLORREF color = m_crOverlay;
    bool chosen = false;
    if (Chooser()) {
        chosen = Chooser()(this, lf, color);
    } else {
        CFontColorDlg dialog(this, lf, color);
        chosen = dialog.exec() == QDialog::Accepted;
        lf = dialog.GetLogFont();
        color = dialog.GetColor();
    }
    if (chosen)
        SetOverlay(lf, color);
}

// Tests with the values on the screen, whether they have been stored or not. For a camera no
// monitor is run.
void CTextCapturePage::OnTestSource()
{
    // A serial port can be held open by one program at a time, so the test is refused while the
    // capture program's window exists.
    if (win::FindWindowA(nullptr, CTextCaptureController::kCaptureTitle)) {
        SkinMessageBox(kTextCaptureRunning, win::MB_OK, nullptr, this);
        return;
    }
    CPortMonitorDlg monitor(this);
    if (m_nLoadedKind == SOURCE_SERIAL) {
        // A list without a selected row falls back to 9600, N, 8 and 1. Just the first letter of
        // the parity is passed on, so "Even" becomes E. The stop bits go through strtof because
        // 1.5 is one of the choices, and the flow is passed as its row number.
        const std::string baud = ComboIndex(IDC_BAUD) >= 0 ? m_controls.Get<CSkinCombo>(IDC_BAUD)->GetLBText(ComboIndex(IDC_BAUD)) : "9600";
        const std::string parity =
            ComboIndex(IDC_PARITY) >= 0 ? m_controls.Get<CSkinCombo>(IDC_PARITY)->GetLBText(ComboIndex(IDC_PARITY)) : "N";
        const std::string data =
            ComboIndex(IDC_DATABITS) >= 0 ? m_controls.Get<CSkinCombo>(IDC_DATABITS)->GetLBText(ComboIndex(IDC_DATABITS)) : "8";
        const std::string stop =
            ComboIndex(IDC_STOPBITS) >= 0 ? m_controls.Get<CSkinCombo>(IDC_STOPBITS)->GetLBText(ComboIndex(IDC_STOPBITS)) : "1";
        monitor.RunSerial(m_nLoadedIndex + 1, LeadingNumber(baud), parity.empty() ? 'N' : parity[0],
                          LeadingNumber(data), std::strtof(stop.c_str(), nullptr), std::max(ComboIndex(IDC_FLOW), 0));
    } else if (m_nLoadedKind == SOURCE_NETWORK) {
        // A port outside 1..65535 opens nothing; the table keeps it as typed.
        const std::string port = EditText(IDC_PORT);
        // More than five characters give 0 without being converted, so a very long number cannot
        // overflow.
        const int number = port.size() > 5 ? 0 : LeadingNumber(port);
        monitor.RunNetwork(std::max(ComboIndex(IDC_PROTOCOL), 0), number);
    }
}
