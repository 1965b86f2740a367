// The automation layer: values and their conversions, and both controls'
// dispatch interfaces as hosts reach them (names, DISPIDs, argument checks,
// events, change notification, the dirty flag).

#include "AxControl.h"
#include "ControlsSupport.h"
#include "FontDisp.h"
#include "JorvelIds.h"
#include "JorvelTypes.h"
#include "PropertyBag.h"
#include "ZandrikIds.h"
#include "ZandrikTypes.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace win;
using namespace controlstest;

namespace {

// Gives the printed form of a value as the library's own VariantText writes it, so a test can
// compare a whole value as one string.
std::string Text(const VARIANT& v)
{
    return VariantText(v);
}

// Converts a copy of a value and returns the HRESULT. The input is left alone, so the caller still
// owns it and must clear any string in it.
HRESULT Change(const VARIANT& in, VARTYPE vt, VARIANT* out, WORD flags = 0)
{
    // The output is initialized, not cleared, so whatever it held before is forgotten. A caller
    // that reuses one output must clear a string result before the next call or the string leaks.
    VariantInit(out);
    return VariantChangeType(out, &in, flags, vt);
}

// Calls Invoke directly, so that a test controls the flags, the named arguments and the error
// outputs. Arguments go in the order of DISPPARAMS, last parameter first: SetExistDay(i = 1,
// nValue = 4) is passed as {4, 1}. Names, when given, belong to the leading elements. The function
// takes over the arguments: strings and objects in them are released here, so a caller must not
// clear them again.
HRESULT InvokeRaw(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> argsLastFirst, VARIANT* result,
                  UINT* argErr = nullptr, EXCEPINFO* info = nullptr, std::vector<DISPID> named = {})
{
    // An empty list goes in as a null pointer with a count of zero.
    DISPPARAMS p{argsLastFirst.empty() ? nullptr : argsLastFirst.data(), named.empty() ? nullptr : named.data(),
                 static_cast<UINT>(argsLastFirst.size()), static_cast<UINT>(named.size())};
    UINT err = 0;
    HRESULT hr = d->Invoke(id, GUID_NULL, 0x409, flags, &p, result, info, argErr ? argErr : &err);
    // The vector was passed by value, but its elements share their strings and objects with the
    // caller's, so this one pass frees them for both, whether the call succeeded or not.
    for (VARIANT& v : argsLastFirst)
        VariantClear(&v);
    return hr;
}

} // namespace

// Walks one output variable through the conversions. Results that hold a string are cleared before
// the variable is used again, because Change does not free the old content.
TEST(VariantTest, ConversionsFollowAutomationRules)
{
    // Left without a value because each Change call initializes it first.
    VARIANT out;
    // Numbers to short: halves to even, range checked.
    EXPECT_EQ(Change(MakeI4(32767), VT_I2, &out), S_OK);
    EXPECT_EQ(out.iVal, 32767);
    EXPECT_EQ(Change(MakeI4(32768), VT_I2, &out), DISP_E_OVERFLOW);
    // Dates are stored as doubles, so they can carry the halves: 2.5 goes down to 2 and 3.5 goes
    // up to 4, each to the even neighbour.
    EXPECT_EQ(Change(MakeDate(2.5), VT_I2, &out), S_OK);
    EXPECT_EQ(out.iVal, 2);
    EXPECT_EQ(Change(MakeDate(3.5), VT_I4, &out), S_OK);
    EXPECT_EQ(out.lVal, 4);
    // Text to numbers.
    VARIANT text = MakeBstr(" 42 ");
    EXPECT_EQ(Change(text, VT_I4, &out), S_OK);
    EXPECT_EQ(out.lVal, 42);
    VariantClear(&text);
    // One trailing letter spoils the whole text. The leading 4 is not taken as a partial result.
    text = MakeBstr("4x");
    EXPECT_EQ(Change(text, VT_I2, &out), DISP_E_TYPEMISMATCH);
    VariantClear(&text);
    text = MakeBstr("True");
    EXPECT_EQ(Change(text, VT_BOOL, &out), S_OK);
    EXPECT_EQ(out.boolVal, VARIANT_TRUE);
    VariantClear(&text);
    text = MakeBstr("2004-02-29");
    EXPECT_EQ(Change(text, VT_DATE, &out), S_OK);
    int y, m, d;
    // An assertion and not an expectation, because the three numbers have no value if the split
    // fails.
    ASSERT_TRUE(YmdFromDate(out.date, &y, &m, &d));
    // Packs the date into one number, 2004 * 10000 + 2 * 100 + 29 = 20040229, so one comparison
    // checks all three parts, on a leap day.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20040229);
    VariantClear(&text);
    // BOOL both ways.
    EXPECT_EQ(Change(MakeI2(5), VT_BOOL, &out), S_OK);
    EXPECT_EQ(out.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Change(MakeBool(true), VT_I4, &out), S_OK);
    // Automation's True has all bits set, so it becomes -1 as a number and not 1.
    EXPECT_EQ(out.lVal, -1);
    EXPECT_EQ(Change(MakeBool(true), VT_BSTR, &out), S_OK);
    // Without a flag a Boolean prints as its number. The next conversion passes VARIANT_ALPHABOOL
    // and gets the word instead.
    EXPECT_EQ(BstrToUtf8(out.bstrVal), "-1");
    VariantClear(&out);
    EXPECT_EQ(Change(MakeBool(false), VT_BSTR, &out, VARIANT_ALPHABOOL), S_OK);
    EXPECT_EQ(BstrToUtf8(out.bstrVal), "False");
    VariantClear(&out);
    // Empty gives zero values; nothing gives empty; errors stay errors.
    VARIANT empty;
    VariantInit(&empty);
    EXPECT_EQ(Change(empty, VT_I4, &out), S_OK);
    EXPECT_EQ(out.lVal, 0);
    EXPECT_EQ(Change(MakeI4(1), VT_EMPTY, &out), DISP_E_TYPEMISMATCH);
    VARIANT error;
    VariantInit(&error);
    error.vt = VT_ERROR;
    // This error value is how automation marks an omitted optional argument. It must not turn into
    // a number on the way.
    error.scode = DISP_E_PARAMNOTFOUND;
    EXPECT_EQ(Change(error, VT_I4, &out), DISP_E_TYPEMISMATCH);
    // Currency and dates print.
    EXPECT_EQ(Change(MakeCy(125000), VT_I2, &out), S_OK);
    EXPECT_EQ(out.iVal, 12);  // 12.5 to even
    DATE date;
    ASSERT_TRUE(DateFromYmd(2004, 12, 31, &date));
    EXPECT_EQ(Text(MakeDate(date)), "12/31/2004");
    // An object gives its value property: a font's name.
    tagFONTDESCLITE f;
    f.strName = "Arial";
    IDispatch* font = CreateFontDisp(f);
    VARIANT obj = MakeDispatch(font);
    // The variant holds its own reference to the font, so the creator's reference can go at once.
    // Clearing obj at the end releases the object.
    font->Release();
    EXPECT_EQ(Change(obj, VT_BSTR, &out), S_OK);
    EXPECT_EQ(BstrToUtf8(out.bstrVal), "Arial");
    VariantClear(&out);
    VariantClear(&obj);
}

// Covers the text helpers that the other tests lean on: lengths in UTF-16 units, the way back to
// UTF-8, and the strict form of a GUID.
TEST(VariantTest, StringsAndGuids)
{
    BSTR s = SysAllocStringUtf8("Zandrik \xE2\x82\xAC");
    // Seven letters, a space and the euro sign make 9 UTF-16 units, although the same text takes
    // 11 bytes in UTF-8.
    EXPECT_EQ(SysStringLen(s), 9u);
    EXPECT_EQ(BstrToUtf8(s), "Zandrik \xE2\x82\xAC");
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    GUID g;
    // Hex digits are read in either case, here a mix of both, and are printed back in capitals.
    ASSERT_TRUE(GuidFromString("{5a3c1e21-7B41-4C8E-9D2A-0E6F31B7C401}", &g));
    EXPECT_EQ(g, zandrik::CLSID_OstrelCalc);
    EXPECT_EQ(GuidToString(g), "{5A3C1E21-7B41-4C8E-9D2A-0E6F31B7C401}");
    // The last group is one digit short here, and the next text lacks its braces. Both must be
    // refused and not read as far as they go.
    EXPECT_FALSE(GuidFromString("{5A3C1E21-7B41-4C8E-9D2A-0E6F31B7C40}", &g));
    EXPECT_FALSE(GuidFromString("5A3C1E21-7B41-4C8E-9D2A-0E6F31B7C401", &g));
}

// Gives each test a fresh instance of both controls, created the way a host would do it. No
// container is involved, so the tests talk to the bare dispatch interfaces.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: Create looks the ProgIDs up in the registry, which holds them only
        // after registration.
        RegisterControls();
        m_calendar = Create(zandrik::kProgId);
        m_dialup = Create(jorvel::kProgId);
        ASSERT_NE(m_calendar, nullptr);
        ASSERT_NE(m_dialup, nullptr);
    }
    void TearDown() override
    {
        SafeRelease(m_calendar);
        SafeRelease(m_dialup);
    }
    // Both start as null because gtest runs TearDown even when an assertion stopped SetUp halfway.
    IDispatch* m_calendar = nullptr;
    IDispatch* m_dialup = nullptr;
};

// Checks name lookup against the type tables, so a member added to a table is covered without a
// change here. Names are tried as declared, in lower case and in capitals.
TEST_F(DispatchTest, EveryMemberIsFoundByNameInAnyCase)
{
    const struct {
        IDispatch* object;
        // Interface 0 of each library is the one with methods and properties; interface 1, used by
        // the recorders, describes the events.
        const tagINTERFACEDESCLITE* itf;
    } controls[] = {{m_calendar, zandrik::ZandrikLibrary().pInterfaces[0]},
                    {m_dialup, jorvel::JorvelLibrary().pInterfaces[0]}};
    for (const auto& c : controls) {
        for (int i = 0; i < c.itf->nMembers; ++i) {
            const tagMEMBERDESCLITE& m = c.itf->pMembers[i];
            std::string lower = m.pszName, upper = m.pszName;
            // The cast to unsigned char is needed because tolower is undefined for negative char
            // values.
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            for (char& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(DispIdOf(c.object, m.pszName), m.id) << m.pszName;
            EXPECT_EQ(DispIdOf(c.object, lower), m.id) << lower;
            EXPECT_EQ(DispIdOf(c.object, upper), m.id) << upper;
        }
        EXPECT_EQ(DispIdOf(c.object, "NoSuchMember"), DISPID_UNKNOWN);
    }
    // Parameter names answer with their positions.
    std::u16string names[2] = {u"setexistday", u"NVALUE"};
    // GetIDsOfNames takes pointers to writable text, so the names live in strings of their own
    // instead of being passed as literals.
    LPOLESTR ptrs[2] = {names[0].data(), names[1].data()};
    DISPID ids[2];
    // The first name selects the member and the rest are its parameters. Positions count from 0 in
    // declared order, so nValue, which follows i, answers 1.
    EXPECT_EQ(m_calendar->GetIDsOfNames(GUID_NULL, ptrs, 2, 0x409, ids), S_OK);
    EXPECT_EQ(ids[0], zandrik::DISPID_SetExistDay);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(DispIdOf(m_dialup, "connect"), jorvel::DISPID_Connect);
}

// Goes through argument passing in one sequence on one calendar. Later reads depend on earlier
// puts, so the order of the calls matters.
TEST_F(DispatchTest, InvokeChecksAndConvertsArguments)
{
    using namespace zandrik;
    VARIANT r;
    VariantInit(&r);
    // Starts at a value no call here would report, so the check for 1 shows that Invoke wrote it.
    UINT argErr = 99;
    // Right types and coercible ones.
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_YY, DISPATCH_PROPERTYPUT, {MakeI4(2005)}, nullptr, nullptr, nullptr,
                        {DISPID_PROPERTYPUT}),
              S_OK);
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_YY, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    // The year was put as a long but comes back as a short, which is the declared type of the
    // property.
    EXPECT_EQ(r.vt, VT_I2);
    EXPECT_EQ(r.iVal, 2005);
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_DateColor, DISPATCH_PROPERTYPUT, {MakeBstr("255")}, nullptr, nullptr,
                        nullptr, {DISPID_PROPERTYPUT}),
              S_OK);
    // Script hosts often cannot tell a property from a method without arguments and send both
    // flags together. The call must still read the property.
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_DateColor, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 255);
    // Named arguments of a method, in any order: nValue 4, i 1.
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_SetExistDay, DISPATCH_METHOD, {MakeI2(4), MakeI2(1)}, nullptr, nullptr,
                        nullptr, {1, 0}),
              S_OK);
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_GetExistDay, DISPATCH_METHOD, {MakeI2(1)}, &r), S_OK);
    EXPECT_EQ(r.iVal, 4);
    // Wrong count, wrong type, unknown member, a put on a method, a put of a putref-only property.
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_GetExistDay, DISPATCH_METHOD, {}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_SetExistDay, DISPATCH_METHOD, {MakeI2(1)}, &r), DISP_E_BADPARAMCOUNT);
    // The bad text is the second element of the list, which is the first parameter. The reported
    // index counts in the passed order, so it is 1 and not 0.
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_SetExistDay, DISPATCH_METHOD, {MakeI2(1), MakeBstr("x")}, &r, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    // 70000 is a number but does not fit a short, so the error is an overflow and not a type
    // mismatch.
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_YY, DISPATCH_PROPERTYPUT, {MakeI4(70000)}, nullptr, nullptr, nullptr,
                        {DISPID_PROPERTYPUT}),
              DISP_E_OVERFLOW);
    EXPECT_EQ(InvokeRaw(m_calendar, 0x12345, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_Redraw, DISPATCH_PROPERTYPUT, {MakeI4(1)}, nullptr, nullptr, nullptr,
                        {DISPID_PROPERTYPUT}),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_Font, DISPATCH_PROPERTYPUT, {MakeI4(1)}, nullptr, nullptr, nullptr,
                        {DISPID_PROPERTYPUT}),
              DISP_E_MEMBERNOTFOUND);
    // With the by-reference flag the font property is found, so now the value is judged, and a
    // number is no object.
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_Font, DISPATCH_PROPERTYPUTREF, {MakeI4(1)}, nullptr, nullptr, nullptr,
                        {DISPID_PROPERTYPUT}),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(InvokeRaw(m_dialup, jorvel::DISPID_Connect, DISPATCH_METHOD, {MakeBstr("a"), MakeBstr("b")}, &r),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(InvokeRaw(m_dialup, jorvel::DISPID_GetStatus, DISPATCH_PROPERTYPUT, {MakeI4(1)}, nullptr, nullptr,
                        nullptr, {DISPID_PROPERTYPUT}),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeRaw(m_dialup, 8, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
}

// The index runs from 0 to 30, one for each possible day of a month. Anything outside raises an
// exception with a description, the way Visual Basic reports a bad array index.
TEST_F(DispatchTest, ExistDayOutsideItsRangeIsSubscriptOutOfRange)
{
    using namespace zandrik;
    VARIANT r;
    VariantInit(&r);
    EXCEPINFO info{};
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_SetExistDay, DISPATCH_METHOD, {MakeI2(7), MakeI2(30)}, nullptr), S_OK);
    EXPECT_EQ(InvokeRaw(m_calendar, DISPID_GetExistDay, DISPATCH_METHOD, {MakeI2(30)}, &r), S_OK);
    EXPECT_EQ(r.iVal, 7);  // day 31
    // The two nearest values outside the range, one at each end.
    for (SHORT index : {SHORT(31), SHORT(-1)}) {
        EXPECT_EQ(InvokeRaw(m_calendar, DISPID_GetExistDay, DISPATCH_METHOD, {MakeI2(index)}, &r, nullptr, &info),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(info.scode, CTL_E_SUBSCRIPTOUTOFRANGE);
        EXPECT_EQ(BstrToUtf8(info.bstrDescription), "Subscript out of range");
        // Even a failed read leaves a typed result, a short of 0, and not the 7 read before.
        EXPECT_EQ(r.vt, VT_I2);
        EXPECT_EQ(r.iVal, 0);
        // The same structure serves the next call, so its strings are cleared in between.
        ClearExcepInfo(&info);
        EXPECT_EQ(InvokeRaw(m_calendar, DISPID_SetExistDay, DISPATCH_METHOD, {MakeI2(1), MakeI2(index)}, nullptr,
                            nullptr, &info),
                  DISP_E_EXCEPTION);
        ClearExcepInfo(&info);
    }
}

// Two recorders listen to one calendar, and one of them leaves halfway.
TEST_F(DispatchTest, EventsReachEveryAdvisedSinkAndNoneAfterUnadvise)
{
    const tagINTERFACEDESCLITE* source = zandrik::ZandrikLibrary().pInterfaces[1];
    // Held by pointer so that it can be destroyed in the middle of the test while the second one
    // keeps listening.
    auto first = std::make_unique<CRecorder>(m_calendar, source, zandrik::DIID___OstrelCalc);
    CRecorder second(m_calendar, source, zandrik::DIID___OstrelCalc);
    Call(m_calendar, zandrik::DISPID_DateUpDown, {MakeI2(2)});
    EXPECT_EQ(first->events, std::vector<std::string>{"Click()"});
    EXPECT_EQ(second.events, std::vector<std::string>{"Click()"});
    first.reset();
    Call(m_calendar, zandrik::DISPID_DateUpDown, {MakeI2(3)});
    EXPECT_EQ(second.events, (std::vector<std::string>{"Click()", "Click()"}));
    // A sink that is no dispatch interface is refused.
    IUnknown* notify = new CNotifySinkLite(nullptr);
    // A cookie of 0 means that no connection was made.
    EXPECT_EQ(AdviseSink(m_calendar, zandrik::DIID___OstrelCalc, notify), 0u);
    notify->Release();
    // A cookie that was not handed out must be harmless. No check follows; the call just has to
    // return.
    UnadviseSink(m_calendar, zandrik::DIID___OstrelCalc, 12345);
}

// Puts one property after another and compares the notifications with a table, then follows the
// dirty flag through a save.
TEST_F(DispatchTest, NotifyingPutsReportChangesAndMakeTheControlDirty)
{
    using namespace zandrik;
    IPersistPropertyBag* persist = nullptr;
    ASSERT_EQ(m_calendar->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist)), S_OK);
    ASSERT_EQ(persist->InitNew(), S_OK);
    // S_FALSE means clean and S_OK means dirty, so neither result can be tested as a success code.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    CRecorder recorder(m_calendar, ZandrikLibrary().pInterfaces[1], DIID___OstrelCalc);
    DATE date;
    ASSERT_TRUE(DateFromYmd(2004, 2, 15, &date));
    const struct {
        DISPID put;
        VARIANT value;
        DISPID notified;  // 0: none
    } cases[] = {
        {DISPID_DateValue, MakeDate(date), DISPID_DateValue},
        {DISPID_YY, MakeI2(2003), DISPID_DateValue},
        {DISPID_MM, MakeI2(4), DISPID_DateValue},
        {DISPID_DD, MakeI2(9), DISPID_DateValue},
        {DISPID_DateValue2, MakeBstr("20040101"), DISPID_DateValue2},
        {DISPID_DateColor, MakeI4(1), DISPID_DateColor},
        {DISPID_YearColor, MakeI4(1), DISPID_YearColor},
        {DISPID_ArrowColor, MakeI4(1), DISPID_ArrowColor},
        {DISPID_SelectedColor, MakeI4(1), DISPID_SelectedColor},
        {DISPID_BackStyle, MakeI2(0), DISPID_BackStyle},
        {DISPID_BackColor, MakeI4(1), DISPID_BackColor},
        {DISPID_MonthFontSize, MakeI2(10), DISPID_MonthFontSize},
        {DISPID_DayFontSize, MakeI2(7), DISPID_DayFontSize},
        {DISPID_ParentWnd, MakeI4(5), 0},
        {DISPID_DateValue2, MakeBstr("20041301"), 0},
    };
    // Changes are cleared for each row, so a late or doubled notification shows up under the
    // property that caused it.
    for (const auto& c : cases) {
        recorder.changes.clear();
        EXPECT_EQ(DispPut(m_calendar, c.put, c.value), S_OK);
        EXPECT_EQ(recorder.changes, c.notified ? std::vector<DISPID>{c.notified} : std::vector<DISPID>{}) << c.put;
        // The table is const, so a copy is cleared instead. It shares its string with the row,
        // which must not be used afterwards.
        VARIANT copy = c.value;
        VariantClear(&copy);
    }
    recorder.changes.clear();
    tagFONTDESCLITE f;
    f.strName = "Courier New";
    IDispatch* font = CreateFontDisp(f);
    VARIANT value = MakeDispatch(font);
    font->Release();
    EXPECT_EQ(DispPut(m_calendar, DISPID_Font, value, DISPATCH_PROPERTYPUTREF), S_OK);
    VariantClear(&value);
    EXPECT_EQ(recorder.changes, std::vector<DISPID>{DISPID_Font});
    recorder.changes.clear();
    // Marking a day is a method call and not a property put, so no notification is expected.
    Call(m_calendar, DISPID_SetExistDay, {MakeI2(1), MakeI2(1)});
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(persist->IsDirty(), S_OK);
    auto* bag = new CPropertyBagLite();
    // The first TRUE asks the control to clear its dirty flag after the save, which the next check
    // relies on.
    EXPECT_EQ(persist->Save(bag, TRUE, TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_TRUE(bag->Has("DayFontSize"));
    EXPECT_EQ(bag->Size(), 10u);
    bag->Release();
    persist->Release();
}

// Writes a bag, parses its text into a second bag and reads the values there, then feeds the
// parser bad lines.
TEST(PropertyBagTest, TextRoundTripAndBadInput)
{
    auto* bag = new CPropertyBagLite();
    // Quotes, a percent sign and a line break could each upset a format with one quoted value per
    // line, so they must survive the round trip.
    VARIANT v = MakeBstr("a \"quoted\" 100% text\n");
    ASSERT_EQ(bag->Write(u"Caption", &v), S_OK);
    VariantClear(&v);
    v = MakeDate(38047.5);
    ASSERT_EQ(bag->Write(u"When", &v), S_OK);
    auto* copy = new CPropertyBagLite();
    std::string error;
    ASSERT_TRUE(copy->Parse(bag->Text(), &error)) << error;
    VARIANT out;
    VariantInit(&out);
    // The name was written with a capital, so this also shows that lookup ignores case. The output
    // is empty on entry and takes the stored type.
    ASSERT_EQ(copy->Read(u"caption", &out, nullptr), S_OK);
    EXPECT_EQ(BstrToUtf8(out.bstrVal), "a \"quoted\" 100% text\n");
    VariantClear(&out);
    // A type set before the read asks for a conversion. The stored date 38047.5, noon on 1 March
    // 2004, comes back as a whole number.
    out.vt = VT_I4;
    EXPECT_EQ(copy->Read(u"When", &out, nullptr), S_OK);
    EXPECT_EQ(out.lVal, 38048);  // 38047.5 to even
    VariantInit(&out);
    EXPECT_EQ(copy->Read(u"Missing", &out, nullptr), E_INVALIDARG);
    const char* bad[] = {"NoEquals\n", "X=i2:40000\n", "X=bogus:1\n", "X=bstr:\"open\n", "=i4:1\n",
                         "X=font:\"Arial\",0,400,0,0,0,0\n"};
    for (const char* text : bad) {
        EXPECT_FALSE(copy->Parse(text, &error)) << text;
        EXPECT_EQ(error.rfind("line 1:", 0), 0u) << error;
    }
    EXPECT_TRUE(copy->Has("Caption"));  // a failed parse loads nothing and keeps what was there
    // A name of 5000 characters is refused although the rest of the line is well formed.
    EXPECT_FALSE(copy->Parse(std::string(5000, 'A') + "=i4:1\n", &error));
    bag->Release();
    copy->Release();
}

// Calls each declared member of both controls with values built from the type tables, and checks
// the result type, the argument count and the put rules. A new member is tested as soon as its
// table lists it.
TEST_F(DispatchTest, EveryMemberAnswersItsDeclaredShape)
{
    tagFONTDESCLITE f;
    IDispatch* font = CreateFontDisp(f);
    // A harmless value of each declared type (index 3, an empty text, ...).
    auto valueOf = [&](VARTYPE vt) -> VARIANT {
        switch (vt) {
        case VT_I2: return MakeI2(3);
        case VT_I4: return MakeI4(0);
        case VT_BSTR: return MakeBstr("");
        case VT_DATE: return MakeDate(38032);
        case VT_DISPATCH: return MakeDispatch(font);
        default: {
            VARIANT v;
            VariantInit(&v);
            return v;
        }
        }
    };
    const struct {
        IDispatch* object;
        const tagINTERFACEDESCLITE* itf;
    } controls[] = {{m_calendar, zandrik::ZandrikLibrary().pInterfaces[0]},
                    {m_dialup, jorvel::JorvelLibrary().pInterfaces[0]}};
    for (const auto& c : controls) {
        for (int i = 0; i < c.itf->nMembers; ++i) {
            const tagMEMBERDESCLITE& m = c.itf->pMembers[i];
            SCOPED_TRACE(m.pszName);
            VARIANT r;
            VariantInit(&r);
            if (m.kind == MemberKind::Method) {
                std::vector<VARIANT> args;
                // Runs from the last parameter to the first because InvokeRaw passes the list on
                // unchanged.
                for (int p = m.nParams - 1; p >= 0; --p)
                    args.push_back(valueOf(m.pParams[p].vt));
                // S_OK says only that the call was carried out. Connect gets empty texts here and
                // still counts as answered, with False as its result.
                EXPECT_EQ(InvokeRaw(c.object, m.id, DISPATCH_METHOD, args, &r), S_OK);
                // A method without a result has no type to compare, and one declared as VARIANT
                // may return a value of another type.
                if (m.vt != VT_VOID && m.vt != VT_VARIANT) {
                    EXPECT_EQ(r.vt, m.vt);
                }
                VariantClear(&r);
                std::vector<VARIANT> tooMany;
                // The loop includes nParams itself, so it builds one argument too many: three for
                // a method that takes two.
                for (int p = 0; p <= m.nParams; ++p)
                    tooMany.push_back(MakeI2(1));
                EXPECT_EQ(InvokeRaw(c.object, m.id, DISPATCH_METHOD, tooMany, &r), DISP_E_BADPARAMCOUNT);
                EXPECT_EQ(InvokeRaw(c.object, m.id, DISPATCH_PROPERTYPUT, {MakeI2(1)}, nullptr, nullptr, nullptr,
                                    {DISPID_PROPERTYPUT}),
                          DISP_E_MEMBERNOTFOUND);
            } else {
                EXPECT_EQ(InvokeRaw(c.object, m.id, DISPATCH_PROPERTYGET, {}, &r), S_OK);
                EXPECT_EQ(r.vt, m.vt);
                VariantClear(&r);
                // A property without plain put access is set by reference, as the calendar's font
                // is.
                const WORD put = (m.nAccess & kPut) ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYPUTREF;
                EXPECT_EQ(InvokeRaw(c.object, m.id, put, {valueOf(m.vt)}, nullptr, nullptr, nullptr,
                                    {DISPID_PROPERTYPUT}),
                          S_OK);
                // Text properties are left out because they would rightly accept this text.
                if (m.vt != VT_BSTR) {
                    EXPECT_EQ(InvokeRaw(c.object, m.id, put, {MakeBstr("not a value")}, nullptr, nullptr, nullptr,
                                        {DISPID_PROPERTYPUT}),
                              DISP_E_TYPEMISMATCH);
                }
                EXPECT_EQ(InvokeRaw(c.object, m.id, DISPATCH_PROPERTYGET, {MakeI2(1)}, &r), DISP_E_BADPARAMCOUNT);
            }
        }
    }
    font->Release();
}
