#pragma once

// The server side of an embeddable control: IDispatch over the control's type
// table, its two connection points (events and property-change
// notification), the dirty flag, persistence through a property bag, and the
// in-place interface that activates the control's window inside a
// container widget. A control derives from CAxControl and supplies its
// members, its bag keys and its window.

#include "TypeInfo.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace win {

inline constexpr LONG OLEIVERB_PRIMARY = 0;
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_HIDE = -3;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
inline constexpr LONG OLEIVERB_PROPERTIES = -7;

// The in-place interface: our stand-in for the container/window protocol.
// The control's window is a child widget of the container; the window
// procedure is how a host sends the control's window a message.
struct IOleInPlaceLite : IUnknown {
    // The site answers ambient properties through its IDispatch (DISPID_AMBIENT_*).
    virtual HRESULT SetClientSite(IUnknown* site) = 0;
    virtual HRESULT InPlaceActivate(QWidget* container, const RECT& rect) = 0;
    virtual HRESULT SetObjectRect(const RECT& rect) = 0;
    virtual HRESULT InPlaceDeactivate() = 0;
    // OLEIVERB_SHOW shows the window, OLEIVERB_HIDE hides it, OLEIVERB_PROPERTIES
    // opens the property pages (owned by the control, over parent).
    virtual HRESULT DoVerb(LONG verb, QWidget* parent) = 0;
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual QWidget* GetWindow() = 0;
    // The open property-page frame, or null.
    virtual QWidget* GetPropertyFrame() = 0;

protected:
    ~IOleInPlaceLite() = default;
};

std::atomic<long>& ServerLockCount();

// One connection point: the sinks advised to one interface.
class CConnectionPointLite final : public IConnectionPoint {
public:
    CConnectionPointLite(IUnknown* owner, const IID& iid) : m_pOwner(owner), m_iid(iid) {}
    ~CConnectionPointLite();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return m_pOwner->AddRef(); }
    ULONG Release() override { return m_pOwner->Release(); }
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    // The sinks at the moment of the call, each with an added reference.
    std::vector<IUnknown*> Snapshot() const;
    bool Empty() const { return m_sinks.empty(); }

private:
    IUnknown* m_pOwner;
    IID m_iid;
    DWORD m_dwNext = 1;
    std::vector<std::pair<DWORD, IUnknown*>> m_sinks;
};

class CAxControl : public IDispatch,
                   public IConnectionPointContainer,
                   public IPersistPropertyBag,
                   public IOleInPlaceLite {
public:
    CAxControl(const tagTYPELIBDESCLITE& lib, const tagCOCLASSDESCLITE& cls);
    CAxControl(const CAxControl&) = delete;
    CAxControl& operator=(const CAxControl&) = delete;

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IDispatch
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;
    // IConnectionPointContainer
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT InitNew() override;
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
    HRESULT IsDirty() override;
    // IOleInPlaceLite
    HRESULT SetClientSite(IUnknown* site) override;
    HRESULT InPlaceActivate(QWidget* container, const RECT& rect) override;
    HRESULT SetObjectRect(const RECT& rect) override;
    HRESULT InPlaceDeactivate() override;
    HRESULT DoVerb(LONG verb, QWidget* parent) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* GetWindow() override { return m_pWindow; }
    QWidget* GetPropertyFrame() override { return m_pPropertyFrame; }

protected:
    virtual ~CAxControl();

    // The member call, already checked and converted (CheckInvoke). Fill
    // *result for gets and methods with results (it may be null).
    virtual HRESULT InvokeMember(const CDispArgs& call, VARIANT* result, EXCEPINFO* excepInfo) = 0;
    virtual void OnInitNew() {}
    virtual HRESULT OnLoad(IPropertyBag* bag) = 0;
    virtual HRESULT OnSave(IPropertyBag* bag, bool saveAll) = 0;
    // The control's window, a child of parent (deleted with it on deactivation).
    virtual QWidget* CreateControlWindow(QWidget* parent) = 0;
    virtual void OnWindowCreated() {}
    virtual void OnWindowResized() {}
    virtual void OnWindowDestroying() {}
    virtual LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // The property pages, children of the frame; none by default.
    virtual std::vector<QWidget*> CreatePropertyPages(QWidget* frame);

    // Raises an event to every advised sink (arguments first-first).
    void FireEvent(DISPID id, const VARIANT* args = nullptr, UINT count = 0);
    // Tells every notification sink that a property changed; the control becomes dirty.
    void NotifyChanged(DISPID id);
    void SetDirty(bool dirty) { m_bDirty = dirty; }
    // An ambient property of the site; false when there is none.
    bool GetAmbient(DISPID id, VARIANT* value);
    // Fills an exception record (when given) and returns DISP_E_EXCEPTION.
    static HRESULT RaiseException(EXCEPINFO* info, SCODE code, const char* description, const char* source);

    const tagTYPELIBDESCLITE& m_lib;
    const tagCOCLASSDESCLITE& m_class;
    QPointer<QWidget> m_pWindow;
    QPointer<QWidget> m_pContainer;

private:
    std::atomic<ULONG> m_nRef{1};
    CConnectionPointLite m_events;
    CConnectionPointLite m_notify;
    IUnknown* m_pSite = nullptr;
    QPointer<QWidget> m_pPropertyFrame;
    bool m_bDirty = false;
};

} // namespace win
