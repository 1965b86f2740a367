/*
 * Hosts one control in a Qt widget and drives it from text commands. Create builds the connection
 * in a fixed order: type information, sinks, site, stored properties, then activation; Destroy
 * takes it apart again. RunScript feeds lines to RunLine, which splits them with SplitWords, turns
 * words into variants with ParseValue, finds members through Resolve and calls the control.
 * Results, events and change notifications all leave through Report. Event processing between
 * lines lets queued work, such as opening the property pages, run while a script is active.
 */
#include "AxContainer.h"

#include "PropertyBag.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace axhost {

using namespace win;

namespace {

// Takes off just the outer pair of quotes that SplitWords leaves on a grouped word; escapes were
// already resolved there.
std::string Unquote(const std::string& word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

} // namespace

// A grouped word keeps its quotes, so later code can tell the text "5" from the number 5. The line
// put Caption "a b" gives three words, the last still quoted. Even "" yields a word of two
// characters, so no word in the result is ever empty.
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            word.push_back('"');
            ++i;
            while (i < line.size() && line[i] != '"') {
                // The backslash is dropped and the next character taken as it is, so an escaped
                // quote does not end the group. Outside quotes a backslash is an ordinary
                // character.
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word.push_back(line[i++]);
            }
            // Steps over the closing quote. When the line ends without one, the loop above has
            // stopped at the end and the word still gets its closing quote, so callers can rely on
            // the pair.
            ++i;
            word.push_back('"');
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word.push_back(line[i++]);
        }
        words.push_back(word);
    }
    return words;
}

bool ParseValue(const std::string& w, VARIANT* v)
{
    // The variant starts empty and is filled only on paths that return true, so a caller has
    // nothing to clear after a false.
    VariantInit(v);
    auto number = [](const std::string& s, long long* out) {
        if (s.empty())
            return false;
        char* end = nullptr;
        // strtoll reports overflow only through errno, which it never resets itself, so a value
        // left from an earlier call would reject a good number. Base 0 reads 0x10 as 16 and 010 as
        // 8.
        errno = 0;
        long long n = std::strtoll(s.c_str(), &end, 0);
        if (errno || *end)
            return false;
        *out = n;
        return true;
    };
    long long n = 0;
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') {
        *v = MakeBstr(w.substr(1, w.size() - 2));
        return true;
    }
    // The text is the rest of this one word, so a string with blanks needs the quoted form
    // instead.
    if (w.rfind("bstr:", 0) == 0) {
        *v = MakeBstr(w.substr(5));
        return true;
    }
    if (w.rfind("i2:", 0) == 0 && number(w.substr(3), &n) && n >= -32768 && n <= 32767) {
        *v = MakeI2(static_cast<SHORT>(n));
        return true;
    }
    // The range covers signed and unsigned 32-bit notation, and the upper half wraps to negative:
    // 4294967295 becomes 0xFFFFFFFF, stored as -1. A number out of range falls through to the end
    // and is refused, since the prefix keeps the plain number test from matching.
    if (w.rfind("i4:", 0) == 0 && number(w.substr(3), &n) && n >= -2147483648LL && n <= 4294967295LL) {
        *v = MakeI4(static_cast<LONG>(static_cast<std::uint32_t>(n)));
        return true;
    }
    if (w.rfind("bool:", 0) == 0 && number(w.substr(5), &n)) {
        *v = MakeBool(n != 0);
        return true;
    }
    if (w.rfind("date:", 0) == 0) {
        char* end = nullptr;
        double d = std::strtod(w.c_str() + 5, &end);
        // strtod stops at once on an empty text without leaving anything behind, so the bare
        // prefix has to be caught by its length of 5.
        if (*end || w.size() == 5)
            return false;
        *v = MakeDate(d);
        return true;
    }
    if (w == "true" || w == "false") {
        *v = MakeBool(w == "true");
        return true;
    }
    if (number(w, &n) && n >= -2147483648LL && n <= 4294967295LL) {
        *v = MakeI4(static_cast<LONG>(static_cast<std::uint32_t>(n)));
        return true;
    }
    return false;
}

CAxContainer::CAxContainer(QWidget* parent) : QWidget(parent)
{
    // QRect's right() is the last column inside, 16 + 240 - 1 = 255, hence the + 1. The window
    // becomes 272 by 232, which leaves a margin of 16 on each side of the control.
    resize(kControlRect.right() + 1 + 16, kControlRect.bottom() + 1 + 16);
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("axhost"));
}

CAxContainer::~CAxContainer()
{
    Destroy();
}

QRgb CAxContainer::BackgroundAt(int, int)
{
    // A dark neutral grey: the see-through calendar writes its days in
    // light colours, which stay readable on it.
    return qRgb(0x44, 0x44, 0x44);
}

void CAxContainer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(BackgroundAt(0, 0)));
}

// Mouse events go to the innermost window, so the filter is needed on the descendants as well.
// Only windows that exist by now get it, which is why Create calls this after the show verb.
void CAxContainer::WatchControlWindow()
{
    QWidget* window = ControlWindow();
    if (!window)
        return;
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool CAxContainer::eventFilter(QObject* watched, QEvent* event)
{
    const bool rightPress = event->type() == QEvent::MouseButtonPress &&
                            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    if (m_pInPlace && (rightPress || event->type() == QEvent::MouseButtonDblClick)) {
        // The control still gets the click; the pages open once it is done
        // with it, so a page that runs its own loop does not run inside it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because the control may have been destroyed while the call was
                // queued. The frame test keeps a second click, or the second half of a
                // double-click, from opening the pages twice.
                if (m_pInPlace && !m_pInPlace->GetPropertyFrame())
                    m_pInPlace->DoVerb(OLEIVERB_PROPERTIES, this);
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void CAxContainer::Report(const std::string& line)
{
    if (output)
        output(line);
}

QWidget* CAxContainer::ControlWindow() const
{
    return m_pInPlace ? m_pInPlace->GetWindow() : nullptr;
}

// The fallback form, such as #5, is one that Resolve reads back, so a reported name can be used in
// a script.
std::string CAxContainer::MemberName(DISPID id) const
{
    if (m_pDefault)
        if (const tagMEMBERDESCLITE* m = FindMember(*m_pDefault, id))
            return m->pszName;
    return "#" + std::to_string(id);
}

DISPID CAxContainer::Resolve(const std::string& name) const
{
    if (!name.empty() && name[0] == '#') {
        char* end = nullptr;
        long long v = std::strtoll(name.c_str() + 1, &end, 0);
        // The cast to 32 bits lets negative ids be written in hexadecimal: #0xFFFFFE0C gives -500.
        // The result for #-1 equals DISPID_UNKNOWN, so RunLine has to recognise that spelling by
        // its text.
        return *end ? DISPID_UNKNOWN : static_cast<DISPID>(static_cast<std::int32_t>(v));
    }
    return DispIdOf(m_pControl, name);
}

bool CAxContainer::Create(const std::string& progId, const std::string& bagFile, std::string* error)
{
    Destroy();
    HRESULT hr = CreateInstanceLite(progId, IID_IDispatch, reinterpret_cast<void**>(&m_pControl));
    if (FAILED(hr) || !m_pControl) {
        *error = "cannot create " + progId + ": " + Hex(hr);
        m_pControl = nullptr;
        return false;
    }
    if (SUCCEEDED(m_pControl->GetTypeInfo(0, 0x409, &m_pTypeInfo)) && m_pTypeInfo) {
        m_pDefault = m_pTypeInfo->GetInterface();
        const tagTYPELIBDESCLITE* lib = m_pTypeInfo->GetLibrary();
        // The event interface is found through the class whose default interface is the control's
        // own. Without such a class, or without a source on it, no event sink is made and events
        // go unreported.
        for (int i = 0; lib && i < lib->nClasses; ++i) {
            if (lib->pClasses[i].pDefault == m_pDefault && lib->pClasses[i].pSource) {
                const tagINTERFACEDESCLITE* source = lib->pClasses[i].pSource;
                m_sourceIid = source->iid;
                auto* sink = new CEventSinkLite(source, [this](DISPID, const std::string& line, const DISPPARAMS&) {
                    Report("event " + line);
                });
                m_pEventSink = static_cast<IDispatch*>(sink);
            }
        }
    }
    if (m_pEventSink)
        m_dwEventCookie = AdviseSink(m_pControl, m_sourceIid, m_pEventSink);
    // Both sinks are connected before the properties are loaded, so what the control signals while
    // loading is reported too.
    m_pNotifySink = new CNotifySinkLite([this](DISPID id) { Report("changed " + MemberName(id)); });
    m_dwNotifyCookie = AdviseSink(m_pControl, IID_IPropertyNotifySink, m_pNotifySink);

    m_pControl->QueryInterface(IID_IOleInPlaceLite, reinterpret_cast<void**>(&m_pInPlace));
    if (m_pInPlace) {
        tagFONTDESCLITE ambient;
        ambient.strName = "Arial";
        // Font sizes are in ten-thousandths of a point, so this is 9 points.
        ambient.cySize = 90000;
        auto* site = new CAxSiteLite(ambient);
        m_pInPlace->SetClientSite(static_cast<IDispatch*>(site));
        site->Release();
    }
    IPersistPropertyBag* persist = nullptr;
    if (SUCCEEDED(m_pControl->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist)))) {
        if (bagFile.empty()) {
            persist->InitNew();
        } else {
            auto* bag = new CPropertyBagLite();
            std::string why;
            if (!bag->LoadFile(bagFile, &why)) {
                *error = "bag " + bagFile + ": " + why;
                bag->Release();
                persist->Release();
                // Undoes the sinks, the site and the control itself, so a failed Create leaves no
                // half-connected control behind.
                Destroy();
                return false;
            }
            persist->Load(bag, nullptr);
            bag->Release();
        }
        persist->Release();
    }
    // The container's window is the control's see-through background.
    const DISPID parentWnd = DispIdOf(m_pControl, "ParentWnd");
    // Done before activation, so the control knows its background window by the time it is first
    // shown. Only the low 32 bits of the window id are passed, as the property takes a long.
    if (parentWnd != DISPID_UNKNOWN)
        DispPut(m_pControl, parentWnd, MakeI4(static_cast<LONG>(static_cast<std::uint32_t>(winId()))));
    if (m_pInPlace) {
        // A RECT's right and bottom lie one past the last pixel, so they are built from the width
        // and height: 16 + 240 = 256 and 16 + 200 = 216.
        const RECT rc{kControlRect.left(), kControlRect.top(), kControlRect.left() + kControlRect.width(),
                      kControlRect.top() + kControlRect.height()};
        m_pInPlace->InPlaceActivate(this, rc);
        m_pInPlace->DoVerb(OLEIVERB_SHOW, this);
        WatchControlWindow();
    }
    return true;
}

// Goes backwards through Create: the sinks are disconnected while the control still exists, and
// the control is deactivated before it loses its site. With no control it does nothing, which lets
// Create call it every time.
void CAxContainer::Destroy()
{
    if (!m_pControl)
        return;
    if (m_dwEventCookie)
        UnadviseSink(m_pControl, m_sourceIid, m_dwEventCookie);
    if (m_dwNotifyCookie)
        UnadviseSink(m_pControl, IID_IPropertyNotifySink, m_dwNotifyCookie);
    m_dwEventCookie = m_dwNotifyCookie = 0;
    if (m_pInPlace) {
        m_pInPlace->InPlaceDeactivate();
        m_pInPlace->SetClientSite(nullptr);
    }
    SafeRelease(m_pInPlace);
    SafeRelease(m_pEventSink);
    SafeRelease(m_pNotifySink);
    // The description belongs to the type information, so the pointer is cleared before that is
    // released.
    m_pDefault = nullptr;
    SafeRelease(m_pTypeInfo);
    SafeRelease(m_pControl);
}

// Each command tests its own word count, so a known command with the wrong number of words reaches
// the end and is reported as unknown. Blank lines and lines starting with # succeed without a
// report.
bool CAxContainer::RunLine(const std::string& raw)
{
    std::string line = raw;
    // Reading a line removes only the line feed, so scripts with CR LF endings still carry the
    // carriage return here.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    const std::vector<std::string> w = SplitWords(line);
    if (w.empty() || w[0][0] == '#')
        return true;
    const std::string& cmd = w[0];
    // Names the command and its first word, except that save and load leave out the file word.
    auto fail = [&](const std::string& why) {
        Report(cmd + (w.size() > 1 && cmd != "save" && cmd != "load" ? " " + w[1] : "") + " failed " + why);
        return false;
    };
    if (!m_pControl)
        return fail("(no control)");
    // Names are checked once for the four member commands. The text #-1 is let through because its
    // id is the same value that marks an unknown name.
    if ((cmd == "get" || cmd == "put" || cmd == "putref" || cmd == "call") && w.size() >= 2 &&
        Resolve(w[1]) == DISPID_UNKNOWN && w[1] != "#-1")
        return fail("(unknown name)");
    if (cmd == "get" && w.size() == 2) {
        VARIANT v;
        VariantInit(&v);
        const DISPID id = Resolve(w[1]);
        HRESULT hr = DispGet(m_pControl, id, &v);
        if (FAILED(hr))
            return fail(Hex(hr));
        Report("get " + MemberName(id) + " = " + VariantText(v));
        VariantClear(&v);
        return true;
    }
    if (cmd == "put" && w.size() == 3) {
        VARIANT v;
        if (!ParseValue(w[2], &v))
            return fail("(value does not read)");
        const DISPID id = Resolve(w[1]);
        HRESULT hr = DispPut(m_pControl, id, v);
        // Cleared before the result is tested, so the failure path frees the value too.
        VariantClear(&v);
        if (FAILED(hr))
            return fail(Hex(hr));
        Report("put " + MemberName(id) + " ok");
        return true;
    }
    if (cmd == "putref" && w.size() >= 4) {
        tagFONTDESCLITE font;
        // SplitWords closes every group it opens, so a leading quote is enough to know that the
        // last character is a quote as well.
        if (w[2].size() < 2 || w[2].front() != '"')
            return fail("(face must be quoted)");
        font.strName = w[2].substr(1, w[2].size() - 2);
        char* end = nullptr;
        const double points = std::strtod(w[3].c_str(), &end);
        if (*end || points <= 0 || points > 1000)
            return fail("(size does not read)");
        // The same scale as the ambient font: 8.25 points become 82500.
        font.cySize = static_cast<LONGLONG>(points * 10000);
        if (w.size() > 4 && w[4] == "bold")
            font.sWeight = 700;
        IDispatch* object = CreateFontDisp(font);
        VARIANT v = MakeDispatch(object);
        object->Release();
        const DISPID id = Resolve(w[1]);
        HRESULT hr = DispPut(m_pControl, id, v, DISPATCH_PROPERTYPUTREF);
        VariantClear(&v);
        if (FAILED(hr))
            return fail(Hex(hr));
        Report("putref " + MemberName(id) + " ok");
        return true;
    }
    if (cmd == "call" && w.size() >= 2) {
        std::vector<VARIANT> args;
        for (size_t i = 2; i < w.size(); ++i) {
            VARIANT v;
            if (!ParseValue(w[i], &v)) {
                // Only the arguments already stored need clearing, as the one that failed to parse
                // is still empty.
                for (VARIANT& a : args)
                    VariantClear(&a);
                return fail("(argument does not read)");
            }
            args.push_back(v);
        }
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO info{};
        const DISPID id = Resolve(w[1]);
        HRESULT hr = DispCall(m_pControl, id, args.data(), static_cast<UINT>(args.size()), &result, &info);
        for (VARIANT& a : args)
            VariantClear(&a);
        if (FAILED(hr)) {
            // The text is put together before ClearExcepInfo releases the description. For
            // DISP_E_EXCEPTION the control's own code and message are added, since the HRESULT
            // alone says only that it raised one.
            std::string why = Hex(hr);
            if (hr == DISP_E_EXCEPTION)
                why += " " + Hex(info.scode) + " (" + BstrToUtf8(info.bstrDescription) + ")";
            ClearExcepInfo(&info);
            VariantClear(&result);
            return fail(why);
        }
        Report("call " + MemberName(id) + " = " + VariantText(result));
        VariantClear(&result);
        return true;
    }
    if (cmd == "verb" && w.size() == 2 && m_pInPlace) {
        // Any word other than properties and hide means show.
        const LONG verb = w[1] == "properties" ? OLEIVERB_PROPERTIES
                          : w[1] == "hide"     ? OLEIVERB_HIDE
                                               : OLEIVERB_SHOW;
        HRESULT hr = m_pInPlace->DoVerb(verb, this);
        if (FAILED(hr))
            return fail(Hex(hr));
        Report("verb " + w[1] + " ok");
        return true;
    }
    if ((cmd == "save" || cmd == "load") && w.size() == 2) {
        IPersistPropertyBag* persist = nullptr;
        if (FAILED(m_pControl->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist))))
            return fail("(no persistence)");
        auto* bag = new CPropertyBagLite();
        bool ok;
        std::string why;
        if (cmd == "save") {
            // The two TRUE arguments ask the control to clear its dirty flag and to write all its
            // properties, including those still at their defaults.
            ok = SUCCEEDED(persist->Save(bag, TRUE, TRUE)) && bag->SaveFile(Unquote(w[1]));
        } else {
            ok = bag->LoadFile(Unquote(w[1]), &why) && SUCCEEDED(persist->Load(bag, nullptr));
        }
        bag->Release();
        persist->Release();
        if (!ok)
            return fail(why.empty() ? "(bag not written)" : why);
        Report(cmd + " ok");
        return true;
    }
    if (cmd == "message" && (w.size() == 3 || w.size() == 4) && m_pInPlace) {
        VARIANT msg, wp, lp;
        if (!ParseValue(w[1], &msg) || !ParseValue(w[2], &wp) || msg.vt != VT_I4 || wp.vt != VT_I4)
            return fail("(numbers do not read)");
        LPARAM lParam = 0;
        if (w.size() == 4) {
            if (!ParseValue(w[3], &lp) || lp.vt != VT_I4)
                return fail("(numbers do not read)");
            lParam = lp.lVal;
        }
        // wParam is widened without sign and lParam with it: 0xFFFFFFFF arrives as 4294967295 in
        // the first and as -1 in the second.
        const LRESULT r = m_pInPlace->WindowProc(static_cast<UINT>(msg.lVal),
                                                  static_cast<WPARAM>(static_cast<std::uint32_t>(wp.lVal)), lParam);
        Report("message " + std::to_string(msg.lVal) + " = " + std::to_string(r));
        return true;
    }
    if (cmd == "click" && (w.size() == 3 || w.size() == 4)) {
        QWidget* target = ControlWindow();
        if (!target)
            return fail("(no window)");
        // The position is relative to the control's window, and the events go straight to that
        // window, not to a child under the point. A word that is no number counts as 0.
        const QPointF at(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()));
        const Qt::MouseButton button = w.size() == 4 && w[3] == "right" ? Qt::RightButton : Qt::LeftButton;
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        // Both events have been handled when sendEvent returns, but after a right click the
        // property pages open only when queued events are next processed.
        QApplication::sendEvent(target, &release);
        Report("click ok");
        return true;
    }
    if (cmd == "wait" && w.size() == 2) {
        QElapsedTimer timer;
        timer.start();
        const int ms = std::atoi(w[1].c_str());
        // Handles events in slices of at most 20 ms, so the control stays alive during the wait
        // and StopScript can end it early.
        while (timer.elapsed() < ms && !m_bStopScript)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return true;
    }
    if (cmd == "grab" && w.size() == 2) {
        // Lets pending paints and layout changes finish, so the picture shows the effect of the
        // lines before it. The picture is of the whole container, margin included.
        QApplication::processEvents();
        if (!grab().save(QString::fromStdString(Unquote(w[1])), "PNG"))
            return fail("(picture not written)");
        Report("grab ok");
        return true;
    }
    return fail("(unknown command)");
}

bool CAxContainer::RunScript(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        Report("script " + path + " cannot be read");
        return false;
    }
    bool ok = true;
    std::string line;
    int count = 0;
    // Stops quietly after 100000 lines, blank ones and comments included.
    while (!m_bStopScript && std::getline(in, line) && count++ < 100000) {
        if (line.size() > 4096) {
            Report("script line too long");
            return false;
        }
        // RunLine stands first so that it still runs after an earlier failure; the other way
        // round, the first failed line would skip all the rest.
        ok = RunLine(line) && ok;
        // Delivers what the line has queued, such as property pages or a request to quit, before
        // the next line starts.
        QApplication::processEvents();
    }
    return ok;
}

} // namespace axhost
