/*
 * Holds the constant tables that describe the dial-up control: parameters, methods, events,
 * interfaces, classes and the library, each built from those before it. The accessors return
 * references to this static data, which stay valid while the module is loaded.
 */
#include "JorvelTypes.h"

#include "JorvelIds.h"

#include <iterator>

namespace jorvel {

using namespace win;

namespace {

// The order matters: InvokeMember reads the arguments by position, 0 for the name up to 3 for the
// password.
const tagPARAMDESCLITE kConnect[] = {{"szName", VT_BSTR}, {"szTelnum", VT_BSTR}, {"szUser", VT_BSTR}, {"szPwd", VT_BSTR}};
const tagPARAMDESCLITE kSetup[] = {{"nSort", VT_I2}};
const tagPARAMDESCLITE kOnStatus[] = {{"nState", VT_I2}, {"szMsg", VT_BSTR}};
const tagPARAMDESCLITE kOnError[] = {{"dwError", VT_I4}, {"szErrMsg", VT_BSTR}};

// The number after each parameter list is its length, counted by hand, such as 4 for kConnect.
const tagMEMBERDESCLITE kMethods[] = {
    {DISPID_Connect, "Connect", MemberKind::Method, VT_BOOL, 0, kConnect, 4, nullptr},
    {DISPID_Disconnect, "Disconnect", MemberKind::Method, VT_BOOL, 0, nullptr, 0, nullptr},
    {DISPID_Initialize, "Initialize", MemberKind::Method, VT_BOOL, 0, nullptr, 0, nullptr},
    {DISPID_GetModemName, "GetModemName", MemberKind::Method, VT_BSTR, 0, nullptr, 0, nullptr},
    {DISPID_CreateNewEntry, "CreateNewEntry", MemberKind::Method, VT_BOOL, 0, nullptr, 0, nullptr},
    {DISPID_GetStatus, "GetStatus", MemberKind::Method, VT_I2, 0, nullptr, 0, nullptr},
    {DISPID_LoadSetupDialog, "LoadSetupDialog", MemberKind::Method, VT_VOID, 0, kSetup, 1, nullptr},
};

const tagMEMBERDESCLITE kEvents[] = {
    {DISPID_OnStatus, "OnStatus", MemberKind::Method, VT_VOID, 0, kOnStatus, 2, nullptr},
    {DISPID_OnError, "OnError", MemberKind::Method, VT_VOID, 0, kOnError, 2, nullptr},
};

const tagINTERFACEDESCLITE kDispatch{"_DJorvel", DIID__DJorvel, "Dispatch interface for Jorvel Control", "hidden",
                                     true, kMethods, static_cast<int>(std::size(kMethods))};
const tagINTERFACEDESCLITE kEventItf{"_DJorvelEvents", DIID__DJorvelEvents, "Event interface for Jorvel Control",
                                     "hidden", true, kEvents, static_cast<int>(std::size(kEvents))};
const tagINTERFACEDESCLITE* const kInterfaces[] = {&kDispatch, &kEventItf};

// OLEMISC: set client site first, inside-out, can't link inside, recompose on resize.
constexpr DWORD kMiscStatus = 0x20091;

// Compared with the calendar control, kMiscStatus lacks bit 0x100, activate when visible; this
// control has no face to show.
const tagCOCLASSDESCLITE kClasses[] = {
    {"Jorvel", CLSID_Jorvel, "Jorvel Control", kProgId, "Jorvel Control", kMiscStatus, 1, 0, &kDispatch, &kEventItf,
     true},
};

// Kept out of kClasses, so the library does not list the page, while the export table still offers
// it for creation. Its two interface pointers are null because it has neither methods nor events.
const tagCOCLASSDESCLITE kPropPage{"JorvelPropPage", CLSID_JorvelPropPage, nullptr, kPropPageProgId,
                                   "Jorvel Property Page", 0, 1, 0, nullptr, nullptr, false};

// The 1 and the 2 are the lengths of kClasses and kInterfaces; there are no enums, hence null and
// 0.
const tagTYPELIBDESCLITE kLibrary{"JORVELLib", LIBID_JORVELLib, "Jorvel ActiveX Control module", "Jorvel.hlp", 1, 0,
                                  0, true, kClasses, 1, kInterfaces, 2, nullptr, 0};

} // namespace

const tagTYPELIBDESCLITE& JorvelLibrary()
{
    return kLibrary;
}

const tagCOCLASSDESCLITE& JorvelClass()
{
    return kClasses[0];
}

const tagCOCLASSDESCLITE& JorvelPropPageClass()
{
    return kPropPage;
}

} // namespace jorvel
