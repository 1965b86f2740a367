// Self-registration of both controls, creation by ProgID, unloading, and the
// published type information.

#include "AxServer.h"
#include "ControlsSupport.h"
#include "JorvelIds.h"
#include "Registry.h"
#include "TempRoot.h"
#include "ZandrikIds.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <fstream>
#include <sstream>

using namespace win;
using namespace controlstest;

namespace {

// Every key and value below a key, one line each, in enumeration order.
void Dump(HKEY parent, const std::string& path, std::string& out)
{
    HKEY key = 0;
    // A missing key adds nothing, not even its header line, so it differs from a key that is
    // present but empty.
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    out += "[" + path + "]\n";
    for (DWORD i = 0;; ++i) {
        char name[512];
        BYTE data[4096];
        // The call overwrites the sizes with the lengths it found, so they are set back to the
        // full buffers on every turn; otherwise a short value would leave too little room for the
        // next.
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        // String data is stored with its closing zero, which is dropped to keep it out of the
        // text; only one is removed.
        std::string text(reinterpret_cast<char*>(data), dataSize);
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        // The default value has an empty name and is written as @=text, other values as
        // "name"=text.
        out += (nameSize ? "\"" + std::string(name) + "\"" : std::string("@")) + "=" + text + "\n";
    }
    // Names are gathered first and the key is closed before going deeper, so only one key is open
    // at a time whatever the depth.
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    RegCloseKey(key);
    for (const std::string& s : subkeys)
        Dump(parent, path + "\\" + s, out);
}

// Each search starts at the beginning again, so the new text must not contain the old one, and the
// old one must not be empty, or the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to);
    return text;
}

// A file that cannot be opened gives an empty string, so the comparison in the test fails instead
// of the read.
std::string Golden(const char* name)
{
    std::ifstream in(std::string(OSTREL_TEST_DATA_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string BinFolder()
{
    return QDir(QStringLiteral(OSTREL_BIN_DIR)).canonicalPath().toStdString();
}

} // namespace

TEST(RegistrationTest, RegisteringWritesTheCheckedInLayoutAndUnregisteringRemovesIt)
{
    RegisterControls();
    std::string dump;
    Dump(HKEY_LOCAL_MACHINE, kClassesRoot, dump);
    // Registered paths hold the build folder; with a fixed mark in its place the checked-in copy
    // fits any build location.
    dump = Replace(dump, BinFolder(), "<BIN>");
    EXPECT_EQ(dump, Golden("registration.txt"));
    // Registering again changes nothing.
    RegisterControls();
    std::string again;
    Dump(HKEY_LOCAL_MACHINE, kClassesRoot, again);
    EXPECT_EQ(Replace(again, BinFolder(), "<BIN>"), dump);

    EXPECT_EQ(CallRegistrationExport(ZandrikPath(), "DllUnregisterServer"), S_OK);
    EXPECT_EQ(CallRegistrationExport(JorvelPath(), "DllUnregisterServer"), S_OK);
    std::string left;
    Dump(HKEY_LOCAL_MACHINE, kClassesRoot, left);
    // The header of the root key is all that may remain: no values, no subkeys.
    EXPECT_EQ(left, "[SOFTWARE\\Classes]\n");
    // Unregistering what is not there is no error.
    EXPECT_EQ(CallRegistrationExport(ZandrikPath(), "DllUnregisterServer"), S_OK);
}

TEST(RegistrationTest, ARegistryThatRefusesWritesGivesTheTypeLibraryFailure)
{
    // The registry folder is a file: nothing can be read or written, even by root.
    testsupport::WriteFile("registry", "not a folder");
    // With no registry to write to, registration already stops at the type library, before any
    // class is tried.
    EXPECT_EQ(CallRegistrationExport(ZandrikPath(), "DllRegisterServer"), SELFREG_E_TYPELIB);
    EXPECT_EQ(CallRegistrationExport(JorvelPath(), "DllRegisterServer"), SELFREG_E_TYPELIB);
}

TEST(RegistrationTest, AClassThatCannotBeWrittenGivesTheClassFailure)
{
    RegisterControls();
    // The class goes; the type library stays as registered; then writes are refused
    // (the hive's lock file is a folder), while reading still works.
    const std::string clsidKey = std::string(kClassesRoot) + "\\CLSID\\" + GuidToString(zandrik::CLSID_OstrelCalc);
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, clsidKey.c_str()), ERROR_SUCCESS);
    // The folder is made under another name and then moved into place. The lock file has to be
    // unlinked first, because a folder cannot be renamed over a regular file.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(testsupport::Root() + "/registry/HKLM.reg.lock.d")));
    ::unlink((testsupport::Root() + "/registry/HKLM.reg.lock").c_str());
    ASSERT_EQ(::rename((testsupport::Root() + "/registry/HKLM.reg.lock.d").c_str(),
                       (testsupport::Root() + "/registry/HKLM.reg.lock").c_str()),
              0);
    // The class code, not the type library one, shows that the step for the still registered type
    // library went through and that writing the deleted class is what failed.
    EXPECT_EQ(CallRegistrationExport(ZandrikPath(), "DllRegisterServer"), SELFREG_E_CLASS);
    // Unregistering: the type library cannot be removed either.
    EXPECT_EQ(CallRegistrationExport(JorvelPath(), "DllUnregisterServer"), SELFREG_E_TYPELIB);
}

TEST(RegistrationTest, CreationByProgIdAndUnloadingWhenNothingLives)
{
    RegisterControls();
    IDispatch* calendar = Create(zandrik::kProgId);
    ASSERT_NE(calendar, nullptr);
    IUnknown* unknown = nullptr;
    // A class id in text form is accepted where a ProgID could stand.
    EXPECT_EQ(CreateInstanceLite(GuidToString(jorvel::CLSID_Jorvel), IID_IUnknown, reinterpret_cast<void**>(&unknown)),
              S_OK);
    IUnknown* none = nullptr;
    // An unknown name gives an error and leaves the result pointer null.
    EXPECT_EQ(CreateInstanceLite("No.Such.Control", IID_IUnknown, reinterpret_cast<void**>(&none)), CO_E_CLASSSTRING);
    EXPECT_EQ(none, nullptr);
    // RTLD_NOLOAD finds the module only if creating the calendar has loaded it. The handle also
    // holds a reference, so canUnload can still be called after the last object is gone.
    void* module = dlopen(ZandrikPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    // Only the four exports are visible.
    EXPECT_EQ(dlsym(module, "_ZN4win17VariantChangeTypeEPNS_7VARIANTEPKS0_tt"), nullptr);
    // unknown, an object of the other control, is still alive at this point, yet this module
    // reports that it may go: each module counts its own objects.
    calendar->Release();
    EXPECT_EQ(canUnload(), S_OK);
    dlclose(module);
    // The property page is a class of its own.
    IUnknown* page = nullptr;
    EXPECT_EQ(CreateInstanceLite(jorvel::kPropPageProgId, IID_IUnknown, reinterpret_cast<void**>(&page)), S_OK);
    SafeRelease(page);
    SafeRelease(unknown);
}

TEST(RegistrationTest, TheTypeInformationOfBothControlsIsTheCheckedInCopy)
{
    RegisterControls();
    for (auto [progId, golden] : {std::pair{zandrik::kProgId, "zandrik.typeinfo"}, std::pair{jorvel::kProgId, "jorvel.typeinfo"}}) {
        IDispatch* control = Create(progId);
        ASSERT_NE(control, nullptr);
        UINT count = 0;
        EXPECT_EQ(control->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        ITypeInfo* info = nullptr;
        ASSERT_EQ(control->GetTypeInfo(0, 0x409, &info), S_OK);
        EXPECT_EQ(TypeLibText(*info->GetLibrary()), Golden(golden)) << progId;
        ITypeInfo* none = nullptr;
        // One type information was reported, so 0 is the only valid index; 1 must fail and leave
        // the pointer null.
        EXPECT_EQ(control->GetTypeInfo(1, 0x409, &none), DISP_E_BADINDEX);
        EXPECT_EQ(none, nullptr);
        info->Release();
        control->Release();
    }
}

TEST(RegistrationTest, ObjectsTheControlHandsOutKeepItsModuleLoaded)
{
    RegisterControls();
    IDispatch* calendar = Create(zandrik::kProgId);
    ASSERT_NE(calendar, nullptr);
    VARIANT font;
    VariantInit(&font);
    ASSERT_EQ(DispGet(calendar, zandrik::DISPID_Font, &font), S_OK);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(calendar->GetTypeInfo(0, 0x409, &info), S_OK);
    // The control goes first, so that from here on only the objects it handed out can keep the
    // module in use.
    calendar->Release();
    void* module = dlopen(ZandrikPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllCanUnloadNow"));
    EXPECT_EQ(canUnload(), S_FALSE);  // the font and the type information still live
    // Clearing the variant releases the font it holds, which leaves the type information as the
    // last object.
    VariantClear(&font);
    EXPECT_EQ(canUnload(), S_FALSE);
    info->Release();
    EXPECT_EQ(canUnload(), S_OK);
    // Closed after the last call through canUnload, whose code lies in this module.
    dlclose(module);
}
