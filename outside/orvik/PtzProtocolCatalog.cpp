/*
 * Holds the fixed protocol table, looked up by position, and builds the path of the INI file that
 * stores the chosen values.
 */
#include "PtzProtocolCatalog.h"

#include "Paths.h"

namespace orvik {

namespace {

// Index 14 is the compact head that knows presets 1..20 only: the settings
// program recognises it by its index, not through HasPresets.
constexpr tagPROTOCOL kProtocols[] = {
    {"Generic ASCII", {4, 0, 0}, false},
    {"Halvec D", {8, 4, 0}, true},
    {"Halvec P", {8, 4, 0}, true},
    {"Mernot RS485", {3, 2, 2}, false},
    {"Pellis 2", {5, 0, 0}, true},
    {"Dastrom 100", {4, 3, 0}, false},
    {"Dastrom 200", {4, 3, 2}, true},
    {"Vantry Dome", {10, 0, 0}, true},
    {"Kesgard", {2, 2, 2}, false},
    {"Lunel PT", {0, 0, 0}, false},
    {"Orbek Speed", {6, 4, 3}, true},
    {"Samrix V", {3, 0, 0}, false},
    {"Treval Mini", {4, 2, 0}, false},
    {"Cordane 7", {8, 8, 8}, true},
    {"Fennel Compact", {4, 0, 0}, false},
    {"Wistow IR", {3, 3, 0}, true},
};

} // namespace

// Taken from the table, so an added row extends the valid range. Orvik.cpp names its INI sections
// by the same index, so a row inserted in the middle would attach stored values to other
// protocols.
int ProtocolCount()
{
    return static_cast<int>(std::size(kProtocols));
}

const tagPROTOCOL* Protocol(int index)
{
    return index >= 0 && index < ProtocolCount() ? &kProtocols[index] : nullptr;
}

std::string CatalogFile(const std::string& folder)
{
    std::string base = folder.empty() ? win::DataRoot() : folder;
    // "/data//" becomes "/data/Orvik.ini"; a lone "/" is kept, so the base is not emptied.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/Orvik.ini";
}

} // namespace orvik
