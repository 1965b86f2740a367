/*
 * Implements the shared half of an embeddable control, leaving its members, stored state and
 * window to the derived class's hooks. A host's call arrives through Invoke, is checked against
 * the type table and goes on to InvokeMember; what the control reports travels the other way,
 * through FireEvent and NotifyChanged to the advised sinks. One reference count covers the control
 * and both its connection points, and calls that may run foreign code hold an extra reference. The
 * window exists between InPlaceActivate and InPlaceDeactivate, or until its container deletes it,
 * which the QPointer members notice by turning null.
 */
#include "AxControl.h"

#include <QDialog>
#include <QLabel>
#include <QDialogButtonBox>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

namespace win {

std::atomic<long>& ServerLockCount()
{
    static std::atomic<long> count{0};
    return count;
}

// ---- connection points -------------------------------------------------------

CConnectionPointLite::~CConnectionPointLite()
{
    // Sinks that never called Unadvise still hold the reference Advise took, and it is given back
    // here.
    for (auto& [cookie, sink] : m_sinks)
        sink->Release();
}

HRESULT CConnectionPointLite::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // Only the point itself is reachable from here, not the control. AddRef forwards to the owner,
    // so a client holding just this point keeps the whole control alive.
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CConnectionPointLite::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT CConnectionPointLite::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    // Whichever query succeeds leaves one reference in itf. The sink list takes it over, and
    // Unadvise or the destructor releases it.
    void* itf = nullptr;
    // An event sink may answer only IDispatch: events are Invoke calls either way.
    if (FAILED(sink->QueryInterface(m_iid, &itf)) && FAILED(sink->QueryInterface(IID_IDispatch, &itf)))
        return CONNECT_E_CANNOTCONNECT;
    // Cookies count up from 1 within each point and are not reused after Unadvise, so 0 can stand
    // for "no connection".
    m_sinks.emplace_back(m_dwNext, static_cast<IUnknown*>(itf));
    *cookie = m_dwNext++;
    return S_OK;
}

HRESULT CConnectionPointLite::Unadvise(DWORD cookie)
{
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->first == cookie) {
            IUnknown* sink = it->second;
            // The entry leaves the list before Release, because releasing the last reference may
            // run sink code that comes back to this point.
            m_sinks.erase(it);
            sink->Release();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

std::vector<IUnknown*> CConnectionPointLite::Snapshot() const
{
    // Callers walk this copy rather than m_sinks, since a sink may advise or unadvise while it is
    // being called and that would invalidate the iteration. A sink removed in mid-round is still
    // called once more, and its added reference keeps it valid until then. The caller must release
    // each entry.
    std::vector<IUnknown*> sinks;
    for (auto& [cookie, sink] : m_sinks) {
        sink->AddRef();
        sinks.push_back(sink);
    }
    return sinks;
}

// ---- the control -------------------------------------------------------------

CAxControl::CAxControl(const tagTYPELIBDESCLITE& lib, const tagCOCLASSDESCLITE& cls)
    : m_lib(lib),
      m_class(cls),
      m_events(static_cast<IDispatch*>(this), cls.pSource ? cls.pSource->iid : GUID_NULL),
      m_notify(static_cast<IDispatch*>(this), IID_IPropertyNotifySink)
{
    // The object starts with a count of 1, which belongs to whoever created it. This increment is
    // paired with the decrement in the destructor.
    ++ServerObjectCount();
}

CAxControl::~CAxControl()
{
    // The derived part is already gone here, so no hook such as OnWindowDestroying is called.
    // Either pointer may be null, if the dialog was closed or the container deleted the window,
    // and deleting null does nothing. The connection points release their sinks afterwards, as
    // members.
    delete m_pPropertyFrame.data();
    delete m_pWindow.data();
    SafeRelease(m_pSite);
    --ServerObjectCount();
}

HRESULT CAxControl::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The class has several IUnknown bases at different addresses. IUnknown is always answered
    // through the IDispatch base, so that comparing two IUnknown pointers tells whether they are
    // the same object.
    if (iid == IID_IUnknown || iid == IID_IDispatch || (m_class.pDefault && iid == m_class.pDefault->iid))
        *object = static_cast<IDispatch*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IPersistPropertyBag)
        *object = static_cast<IPersistPropertyBag*>(this);
    else if (iid == IID_IOleInPlaceLite)
        *object = static_cast<IOleInPlaceLite*>(this);
    if (!*object)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CAxControl::AddRef()
{
    return ++m_nRef;
}

ULONG CAxControl::Release()
{
    // The new count is kept in a local because the member no longer exists after the delete.
    ULONG n = --m_nRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CAxControl::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = m_class.pDefault ? 1 : 0;
    return S_OK;
}

HRESULT CAxControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // The type table describes one default interface, so 0 is the only valid index.
    if (index != 0 || !m_class.pDefault)
        return DISP_E_BADINDEX;
    *info = CreateTypeInfo(m_lib, *m_class.pDefault);
    return S_OK;
}

HRESULT CAxControl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!m_class.pDefault)
        return DISP_E_UNKNOWNNAME;
    return TableGetIDsOfNames(*m_class.pDefault, names, count, ids);
}

HRESULT CAxControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excepInfo, UINT* argErr)
{
    if (!m_class.pDefault)
        return DISP_E_MEMBERNOTFOUND;
    CDispArgs call;
    // Rejects a bad call before the derived class sees it, so InvokeMember can rely on the
    // contents of call.
    HRESULT hr = CheckInvoke(*m_class.pDefault, id, flags, params, &call, argErr);
    if (FAILED(hr))
        return hr;
    if (result)
        VariantInit(result);
    // Keep the object alive through events its own members raise.
    AddRef();
    hr = InvokeMember(call, result, excepInfo);
    Release();
    return hr;
}

HRESULT CAxControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // The event point is handed out only when the class declares a source interface; without one
    // it was built with GUID_NULL and stays unreachable.
    if (m_class.pSource && iid == m_class.pSource->iid)
        *point = &m_events;
    else if (iid == IID_IPropertyNotifySink)
        *point = &m_notify;
    else
        return CONNECT_E_NOCONNECTION;
    (*point)->AddRef();
    return S_OK;
}

void CAxControl::FireEvent(DISPID id, const VARIANT* args, UINT count)
{
    // The limit is the size of the array below. An event with more arguments is dropped without a
    // word to any sink.
    if (count > 16)
        return;
    AddRef();
    for (IUnknown* sink : m_events.Snapshot()) {
        // Each sink gets its own copies, in the reverse order that DISPPARAMS requires. With three
        // arguments a, b, c, reversed[0] is a copy of args[2], which is c, and reversed[2] is a
        // copy of a.
        VARIANT reversed[16];
        for (UINT i = 0; i < count; ++i) {
            VariantInit(&reversed[i]);
            VariantCopy(&reversed[i], &args[count - 1 - i]);
        }
        DISPPARAMS params{count ? reversed : nullptr, nullptr, count, 0};
        auto* disp = static_cast<IDispatch*>(sink);
        VARIANT ignored;
        VariantInit(&ignored);
        // The sink's result is ignored: a failing sink does not keep the later ones from being
        // called.
        disp->Invoke(id, GUID_NULL, m_lib.lcid, DISPATCH_METHOD, &params, &ignored, nullptr, nullptr);
        VariantClear(&ignored);
        for (UINT i = 0; i < count; ++i)
            VariantClear(&reversed[i]);
        sink->Release();
    }
    Release();
}

void CAxControl::NotifyChanged(DISPID id)
{
    // Set before the sinks run, so one that asks IsDirty from OnChanged already gets S_OK.
    m_bDirty = true;
    AddRef();
    for (IUnknown* sink : m_notify.Snapshot()) {
        static_cast<IPropertyNotifySink*>(sink)->OnChanged(id);
        sink->Release();
    }
    Release();
}

HRESULT CAxControl::RaiseException(EXCEPINFO* info, SCODE code, const char* description, const char* source)
{
    // A caller that passed no record still gets DISP_E_EXCEPTION, but the code and texts are lost
    // to it.
    if (info) {
        ClearExcepInfo(info);
        info->scode = code;
        info->bstrDescription = SysAllocStringUtf8(description);
        info->bstrSource = SysAllocStringUtf8(source);
    }
    return DISP_E_EXCEPTION;
}

// ---- persistence -------------------------------------------------------------

HRESULT CAxControl::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_class.clsid;
    return S_OK;
}

HRESULT CAxControl::InitNew()
{
    OnInitNew();
    // Cleared after the hook, so that defaults set through NotifyChanged do not leave a new
    // control dirty.
    m_bDirty = false;
    return S_OK;
}

HRESULT CAxControl::Load(IPropertyBag* bag, IErrorLog*)
{
    if (!bag)
        return E_POINTER;
    HRESULT hr = OnLoad(bag);
    // Properties set while loading may have marked the control dirty, so the flag is reset only
    // after OnLoad.
    m_bDirty = false;
    return hr;
}

HRESULT CAxControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll)
{
    if (!bag)
        return E_POINTER;
    HRESULT hr = OnSave(bag, saveAll != 0);
    // Without clearDirty, as when a host saves a copy, the control still counts as changed.
    if (SUCCEEDED(hr) && clearDirty)
        m_bDirty = false;
    return hr;
}

HRESULT CAxControl::IsDirty()
{
    return m_bDirty ? S_OK : S_FALSE;
}

// ---- in place ----------------------------------------------------------------

HRESULT CAxControl::SetClientSite(IUnknown* site)
{
    // The new site gains its reference before the old one loses its own. In the other order,
    // setting the same site again could destroy it in between. A null site just detaches.
    if (site)
        site->AddRef();
    SafeRelease(m_pSite);
    m_pSite = site;
    return S_OK;
}

bool CAxControl::GetAmbient(DISPID id, VARIANT* value)
{
    if (!m_pSite)
        return false;
    IDispatch* disp = nullptr;
    if (FAILED(m_pSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) || !disp)
        return false;
    HRESULT hr = DispGet(disp, id, value);
    disp->Release();
    return SUCCEEDED(hr);
}

HRESULT CAxControl::InPlaceActivate(QWidget* container, const RECT& rect)
{
    if (!container)
        return E_POINTER;
    // A second activation succeeds without moving the window; SetObjectRect does that.
    if (m_pWindow)
        return S_OK;
    m_pContainer = container;
    m_pWindow = CreateControlWindow(container);
    if (!m_pWindow)
        return E_FAIL;
    // A rectangle of left 10, top 20, right 110, bottom 70 puts the window at (10, 20) with width
    // 100 and height 50, relative to the container.
    m_pWindow->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    OnWindowCreated();
    return S_OK;
}

HRESULT CAxControl::SetObjectRect(const RECT& rect)
{
    if (!m_pWindow)
        return E_UNEXPECTED;
    // Inverted rectangles are refused, while an empty one, with left equal to right, is accepted.
    if (rect.right < rect.left || rect.bottom < rect.top)
        return E_INVALIDARG;
    m_pWindow->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    OnWindowResized();
    return S_OK;
}

HRESULT CAxControl::InPlaceDeactivate()
{
    if (!m_pWindow)
        return S_OK;
    // The hook runs while the window still exists, so the control can let go of what depends on
    // it. The delete then turns m_pWindow null, which allows a new activation.
    OnWindowDestroying();
    delete m_pWindow.data();
    m_pContainer = nullptr;
    return S_OK;
}

std::vector<QWidget*> CAxControl::CreatePropertyPages(QWidget*)
{
    return {};
}

HRESULT CAxControl::DoVerb(LONG verb, QWidget* parent)
{
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
        // Showing needs an activated window, whereas hiding one that does not exist counts as
        // done.
        if (!m_pWindow)
            return E_UNEXPECTED;
        m_pWindow->show();
        return S_OK;
    case OLEIVERB_HIDE:
        if (m_pWindow)
            m_pWindow->hide();
        return S_OK;
    case OLEIVERB_PROPERTIES: {
        // At most one frame is open per control; asking again brings it to the front.
        if (m_pPropertyFrame) {
            m_pPropertyFrame->raise();
            return S_OK;
        }
        auto* frame = new QDialog(parent);
        // Closing the dialog deletes it, and OK and Cancel do too, since QDialog honours this
        // attribute in accept and reject. m_pPropertyFrame then turns null and the next request
        // builds a new frame.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->setWindowTitle(QString::fromUtf8(m_class.pszTypeName) + QStringLiteral(" Properties"));
        auto* layout = new QVBoxLayout(frame);
        auto* tabs = new QTabWidget(frame);
        const std::vector<QWidget*> pages = CreatePropertyPages(tabs);
        for (QWidget* page : pages)
            tabs->addTab(page, page->windowTitle());
        if (pages.empty()) {
            // A frame with nothing in it looks broken: a control without
            // pages says it has nothing to set.
            auto* page = new QLabel(QString::fromUtf8(m_class.pszTypeName) + QStringLiteral(" has no settings."),
                                    tabs);
            page->setObjectName(QStringLiteral("NoSettings"));
            page->setAlignment(Qt::AlignCenter);
            page->setMargin(24);
            tabs->addTab(page, QStringLiteral("General"));
        }
        layout->addWidget(tabs);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply,
                                             frame);
        QObject::connect(buttons, &QDialogButtonBox::accepted, frame, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, frame, &QDialog::reject);
        layout->addWidget(buttons);
        m_pPropertyFrame = frame;
        frame->show();
        return S_OK;
    }
    default:
        return E_NOTIMPL;
    }
}

LRESULT CAxControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The handler may cause the host to drop its last reference; this one delays destruction until
    // the handler has returned.
    AddRef();
    LRESULT r = OnWindowMessage(msg, wParam, lParam);
    Release();
    return r;
}

LRESULT CAxControl::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

} // namespace win
