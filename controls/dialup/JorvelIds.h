/*
 * Fixed identifiers of the dial-up control, used by its type tables and, for the method numbers,
 * by the switch in CJorvelCtrl::InvokeMember.
 */
#pragma once

// The dial-up control's identity. Published values: never change them.

#include "Dispatch.h"

namespace jorvel {

// The five GUIDs differ only in the last digit of their first field, 0x9D47B2A0 to 0x9D47B2A4.
inline constexpr win::GUID LIBID_JORVELLib{0x9D47B2A0, 0x3E15, 0x4F6B, {0xA8, 0xC2, 0x71, 0xD0, 0x5E, 0x93, 0xB6, 0x10}};
inline constexpr win::GUID DIID__DJorvel{0x9D47B2A1, 0x3E15, 0x4F6B, {0xA8, 0xC2, 0x71, 0xD0, 0x5E, 0x93, 0xB6, 0x10}};
inline constexpr win::GUID DIID__DJorvelEvents{0x9D47B2A2, 0x3E15, 0x4F6B, {0xA8, 0xC2, 0x71, 0xD0, 0x5E, 0x93, 0xB6, 0x10}};
inline constexpr win::GUID CLSID_Jorvel{0x9D47B2A3, 0x3E15, 0x4F6B, {0xA8, 0xC2, 0x71, 0xD0, 0x5E, 0x93, 0xB6, 0x10}};
inline constexpr win::GUID CLSID_JorvelPropPage{0x9D47B2A4, 0x3E15, 0x4F6B, {0xA8, 0xC2, 0x71, 0xD0, 0x5E, 0x93, 0xB6, 0x10}};

// The ending .1 is the version part of a ProgID.
inline constexpr char kProgId[] = "JORVEL.JorvelCtrl.1";
inline constexpr char kPropPageProgId[] = "JORVEL.JorvelPropPage.1";

inline constexpr win::DISPID DISPID_Connect = 1;
inline constexpr win::DISPID DISPID_Disconnect = 2;
inline constexpr win::DISPID DISPID_Initialize = 3;
inline constexpr win::DISPID DISPID_GetModemName = 4;
inline constexpr win::DISPID DISPID_CreateNewEntry = 5;
inline constexpr win::DISPID DISPID_GetStatus = 6;
inline constexpr win::DISPID DISPID_LoadSetupDialog = 7;

// Events have their own interface, so 1 and 2 here do not collide with Connect and Disconnect
// above.
inline constexpr win::DISPID DISPID_OnStatus = 1;
inline constexpr win::DISPID DISPID_OnError = 2;

// The message a host sends the control's window with a connection state in wParam.
inline constexpr win::UINT WM_JORVEL_STATUS = 1000;

} // namespace jorvel
