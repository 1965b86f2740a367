// What outside hosts and devices hand the embeddable controls, under fuzzing.
// The first byte chooses the reader:
//   0  Invoke of any member of either control with decoded arguments (types,
//      counts, named arguments, flags);
//   1  the property-bag text reader, then reads of the calendar's keys;
//   2  the modem's result-code reader.

#include "FontDisp.h"
#include "JorvelCtrl.h"
#include "ModemResult.h"
#include "OstrelCalc.h"
#include "PropertyBag.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace win;

namespace {

// A data root of our own, so that nothing a member writes lands in the user's.
void UseScratchRoot()
{
    static bool done = false;
    if (done)
        return;
    // Set before mkdtemp is tried, so a process makes at most one folder and later inputs share
    // it.
    done = true;
    // A writable array, because mkdtemp replaces the X's in place; setenv copies the name, so the
    // array may end with this call.
    char folder[] = "/tmp/controls-fuzz-XXXXXX";
    if (::mkdtemp(folder))
        ::setenv("OSTREL_ROOT", folder, 1);
}

// Hands out the input front to back and never past m_n: once it runs out, Byte gives 0 and Text
// stops, so a decode cut short still completes. The order of the reads is the input format;
// changing it gives saved inputs another meaning.
class CReader {
public:
    CReader(const std::uint8_t* data, std::size_t size) : m_p(data), m_n(size) {}
    std::uint8_t Byte() { return m_i < m_n ? m_p[m_i++] : 0; }
    // High byte first, with zeros for missing bytes: 12 34 at the end of the input gives
    // 0x12340000.
    std::uint32_t Word()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | Byte();
        return v;
    }
    std::string Text()
    {
        // 0 to 39 characters: a length byte of 45 asks for 5, and fewer come back if the input
        // ends first.
        std::size_t len = Byte() % 40;
        std::string s;
        while (len-- && m_i < m_n)
            s.push_back(static_cast<char>(m_p[m_i++]));
        return s;
    }
    bool More() const { return m_i < m_n; }

private:
    const std::uint8_t* m_p;
    std::size_t m_n;
    std::size_t m_i = 0;
};

VARIANT DecodeArg(CReader& r)
{
    switch (r.Byte() % 8) {
    case 0: return MakeI2(static_cast<SHORT>(r.Word()));
    case 1: return MakeI4(static_cast<LONG>(r.Word()));
    case 2: return MakeBool(r.Byte() & 1);
    // Signed sixteenths of a day, so negative dates and times within a day both occur: 24 gives
    // 1.5.
    case 3: return MakeDate(static_cast<double>(static_cast<std::int32_t>(r.Word())) / 16.0);
    case 4: return MakeBstr(r.Text());
    case 5: return MakeCy(static_cast<std::int32_t>(r.Word()));
    case 6: {
        tagFONTDESCLITE f;
        f.strName = r.Text();
        f.cySize = 1 + r.Word() % 2000000;
        IDispatch* font = CreateFontDisp(f);
        VARIANT v = MakeDispatch(font);
        // Drops this function's own reference; the variant needs one of its own, which
        // VariantClear in FuzzInvoke gives up.
        font->Release();
        return v;
    }
    default: {
        VARIANT v;
        VariantInit(&v);
        if (r.Byte() & 1) {
            v.vt = VT_ERROR;
            v.scode = static_cast<SCODE>(r.Word());
        }
        return v;
    }
    }
}

void FuzzInvoke(CReader& r)
{
    // Both controls live as long as the process, so what one call sets is still there for later
    // calls and inputs. They are created here on first use, after UseScratchRoot has run.
    static IDispatch* calendar = static_cast<IDispatch*>(zandrik::CreateOstrelCalc());
    static IDispatch* dialup = static_cast<IDispatch*>(jorvel::CreateJorvelCtrl());
    IDispatch* target = (r.Byte() & 1) ? dialup : calendar;
    ITypeInfo* info = nullptr;
    target->GetTypeInfo(0, 0x409, &info);
    const tagINTERFACEDESCLITE* itf = info->GetInterface();
    const std::uint8_t pick = r.Byte();
    // Picks below 240 wrap onto a listed member: 7 with five members gives index 2. The other 16
    // values take any id at all. itf comes from info, so info is released only after this last
    // use.
    DISPID id = pick < 240 ? itf->pMembers[pick % itf->nMembers].id : static_cast<DISPID>(r.Word());
    info->Release();
    // Connect and LoadSetupDialog reach modems and programs: keep them to what
    // is safe here (no modem is recorded, rundll32 is not installed).
    const WORD flags = static_cast<WORD>(r.Byte() & 0x0F);
    const UINT count = r.Byte() % 6;
    std::vector<VARIANT> args;
    for (UINT i = 0; i < count; ++i)
        args.push_back(DecodeArg(r));
    // Ranges from 0 to count, since named arguments are a part of the arguments passed. With no
    // arguments, no byte is read.
    UINT named = count ? r.Byte() % (count + 1) : 0;
    std::vector<DISPID> ids;
    for (UINT i = 0; i < named; ++i)
        ids.push_back((r.Byte() & 1) ? DISPID_PROPERTYPUT : static_cast<DISPID>(r.Byte() % 6) - 1);
    DISPPARAMS params{args.empty() ? nullptr : args.data(), ids.empty() ? nullptr : ids.data(), count, named};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    UINT argErr = 0;
    target->Invoke(id, GUID_NULL, 0x409, flags, &params, &result, &excep, &argErr);
    // After Invoke the result, the exception strings and the arguments are the caller's to free,
    // whether or not the call succeeded.
    VariantClear(&result);
    ClearExcepInfo(&excep);
    for (VARIANT& v : args)
        VariantClear(&v);
}

void FuzzBag(const std::uint8_t* data, std::size_t size)
{
    auto* bag = new CPropertyBagLite();
    std::string error;
    if (bag->Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error)) {
        static IDispatch* calendar = static_cast<IDispatch*>(zandrik::CreateOstrelCalc());
        IPersistPropertyBag* persist = nullptr;
        calendar->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist));
        persist->Load(bag, nullptr);
        persist->Release();
        auto* copy = new CPropertyBagLite();
        // The bag's own text goes through the parser again; the outcome is not compared, so only a
        // crash or a sanitizer report counts.
        copy->Parse(bag->Text(), &error);
        copy->Release();
    }
    bag->Release();
}

void FuzzModem(const std::uint8_t* data, std::size_t size)
{
    CModemLineReader reader;
    std::vector<std::string> lines;
    // Fed in pieces, as a port delivers them.
    std::size_t at = 0;
    while (at < size) {
        // 1 to 64 bytes, sized by the piece's first byte, which is also fed as data: 'O' (79)
        // gives 16. The 1 keeps the loop moving.
        const std::size_t piece = 1 + data[at] % 64;
        const std::size_t n = piece < size - at ? piece : size - at;
        reader.Feed(reinterpret_cast<const char*>(data + at), n, lines);
        at += n;
    }
    for (const std::string& line : lines) {
        if (line.size() > CModemLineReader::kMaxLine)
            std::abort();
        ClassifyModemLine(line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    UseScratchRoot();
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0: {
        CReader r(data + 1, size - 1);
        // Ends because FuzzInvoke reads at least one byte each time round.
        while (r.More())
            FuzzInvoke(r);
        break;
    }
    case 1: FuzzBag(data + 1, size - 1); break;
    default: FuzzModem(data + 1, size - 1); break;
    }
    return 0;
}
