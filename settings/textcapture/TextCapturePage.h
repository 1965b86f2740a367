#pragma once

// The text-capture page (page kind 12): POS and ATM text devices, their parse
// rules, the text database, item search, XML parser files, and the serial and
// network sources with the per-camera text overlay. Six sections, one shown
// at a time; the frame's logic (commits on leaving a section, OK and Apply)
// lives in CTextCaptureController.
//
// The database (3), item-search (4) and XML (6) sections load and store
// through the virtual hooks below; this class gives them their radio buttons,
// the shared current device and the commits of the frame.

#include "ControlSet.h"
#include "SettingPage.h"
#include "TextCaptureController.h"
#include "PradonExt.h"
#include "RovennaExt.h"
#include "ItemSearchRules.h"
#include "TextDatabaseFlow.h"
#include "capture/CaptureRecords.h"
#include "serialport/SerialPortList.h"

#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class CSkinCombo;
class CSkinListCtrl;

class CTextCapturePage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 12;
    static constexpr int kTitleText = 607;
    static constexpr int kNameBufferSize = 50;

    // Source kinds of the tree's nodes.
    enum ESourceKind { SOURCE_SERIAL = 0, SOURCE_NETWORK = 1, SOURCE_CAMERA = 2 };
    struct tagNODE {
        int bChild;
        int nKind;
        int nIndex;
    };

    using PortLister = std::function<void(std::vector<tagSERIALPORTINFO>&)>;

    explicit CTextCapturePage(QWidget* parent = nullptr);
    ~CTextCapturePage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    void OnDestroy() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;
    void OnOK() override;
    void OnApply();

    void OnSection(int section);
    void HideAllSections();
    void ShowSection(int section);
    // Fills a device choice for a section, pre-selecting the current device.
    void FillDeviceList(CSkinCombo* list, int section);

    // Section 1.
    void InsertListRow(CSkinListCtrl* list, const char* text, int device);
    void SaveDevices();
    void OnDeviceOptions(bool fromButton);
    void OnNewDevice();
    void OnDeleteDevice();
    void OnMapDevice();
    void OnUnmapDevice();

    // Section 2.
    void LoadParsingOrder();
    void StoreParsingOrder();
    void OnParsingDeviceChanged();
    void EditRules(int type);

    // Section 5.
    void SelectSource(int kind, int index);
    void LoadSource(int kind, int index);
    void StoreSource();
    void ShowSourcePage(int kind);
    void NameLoadedSource(int kind);
    void FillPollingLists(int device);
    void OnTreeSelChanged(QTreeWidgetItem* item);
    void OnTestSource();
    void OnChooseFont();

    // Section 3.
    void OnDatabaseDeviceChanged();
    void OnDatabaseKindChanged();
    void LoadDatabaseSettings(int device);
    // 1 when the shown values were stored for the current device.
    int StoreDatabaseSettings();
    void OnBrowseDatabaseFolder();
    void OnCreateDatabase();
    void OnTestDatabase();
    void OnCompactDatabase();
    void OnStartTovrel();
    CPradonExt& Pradon() { return m_pradon; }

    // Section 6.
    void OnXmlDeviceChanged();
    void LoadXmlSettings(int device);
    void OnEditUserTables();

    // Section 4.
    void LoadItemSearch(int device);
    void OnItemSearchDeviceChanged();
    void OnNewItemSearch();
    void OnEditItemSearch();
    void OnDeleteItemSearch();
    const textcapture::CItemSearchList& ItemSearchList() const { return m_itemSearch; }

    // Hooks of the database, item-search and XML sections.
    virtual void EnterDatabaseSection();
    virtual void EnterItemSearchSection();
    virtual void EnterXmlSection();
    virtual void StoreItemSearch(int device);
    virtual void StoreXmlSettings(int device);

    CTextCaptureController& Controller() { return m_controller; }
    CControlSet& Controls() { return m_controls; }
    CRovennaExt& Rovenna() { return m_rovenna; }
    QTreeWidget* Tree() const { return m_pTree; }
    std::vector<tagCAPTURECOM>& ComTable() { return m_com; }
    std::vector<tagCAPTURELAN>& LanTable() { return m_lan; }
    std::vector<tagCAPTURECAM>& CamTable() { return m_cam; }
    int GetLoadedKind() const { return m_nLoadedKind; }
    int GetLoadedIndex() const { return m_nLoadedIndex; }
    int GetHighestDevice() const { return m_nHighest; }
    const win::LOGFONTA& GetOverlayFont() const { return m_lfOverlay; }
    win::COLORREF GetOverlayColor() const { return m_crOverlay; }
    void SetOverlay(const win::LOGFONTA& lf, win::COLORREF color);
    const std::string& GetProgramFolder() const { return m_strProgramFolder; }

    // Tests list the serial ports their own way (a fake list, an error).
    static void SetPortListerForTesting(PortLister lister);
    // The font button's dialog; tests answer it themselves.
    using FontChooser = std::function<bool(QWidget*, win::LOGFONTA&, win::COLORREF&)>;
    static void SetFontChooserForTesting(FontChooser chooser);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateSectionControls();
    void CreateDatabaseControls();
    bool OnDatabaseCommand(int id, int code);
    void CreateXmlControls();
    void CreateItemSearchControls();
    bool OnItemSearchCommand(int id, int code);
    bool OnXmlCommand(int id, int code);
    void SelectXmlDevice(bool storeFirst);
    void EnableXmlButtons();
    void BrowseXslFile(int editId);
    void ValidateXslFile(int editId);
    textcapture::tagDATABASEFIELDS DatabaseFields() const;
    textcapture::tagDATABASEUI DatabaseUi();
    void LoadDevices();
    void BuildTree();
    void FillFixedLists();
    void EnterSources();
    void EnableSourceFields();
    void OnSourceDeviceChanged();
    void OnProtocolChanged();
    void OnConnectedSourceChanged();
    void OnLinesCheck();
    void FillDeviceIds(int connectData);
    void FillSubDevices(int device);
    int SourceDeviceOf(int connectData) const;
    int ComboData(int id) const;
    int ComboIndex(int id) const;
    void SelectData(int id, int data);
    std::string EditText(int id) const;
    void SetEditText(int id, const std::string& text);
    bool Checked(int id) const;

    CControlSet m_controls;
    CTextCaptureController m_controller;
    CRovennaExt m_rovenna;
    CPradonExt m_pradon;
    textcapture::CItemSearchList m_itemSearch;
    int m_nItemSearchDevice = -1; // whose entries the list holds
    QTreeWidget* m_pTree = nullptr;
    class CSampleWidget* m_pSample = nullptr;
    int m_nChannels = 16;
    int m_nHighest = 0;
    int m_nSelectedKind = 0;
    int m_nSelectedIndex = 0;
    int m_nLoadedKind = -1;
    int m_nLoadedIndex = 0;
    int m_bChildSelected = 0;
    std::vector<tagNODE> m_nodes;
    std::vector<tagCAPTURECOM> m_com;
    std::vector<tagCAPTURELAN> m_lan;
    std::vector<tagCAPTURECAM> m_cam;
    win::LOGFONTA m_lfOverlay{};
    win::COLORREF m_crOverlay = 0;
    std::string m_strProgramFolder;
    bool m_bLoadingTree = false;
};
