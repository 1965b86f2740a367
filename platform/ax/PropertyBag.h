#pragma once

// A property bag kept in a text file: what a host saves a control's persisted
// properties into and loads them from. One property a line,
//
//   # property bag 1
//   DateValue=date:38047
//   DateColor=i4:16777215
//   BackStyle=i2:1
//   Caption=bstr:"text with %22 and %25 escaped"
//   Font=font:"Arial",82500,700,0,0,0,0
//
// types empty, i2, i4, bool (0/1), date (a number), cy (ten-thousandths),
// error, bstr (quoted; '"', '%', and bytes outside 0x20..0x7E written as %XX)
// and font (face, size in ten-thousandths of a point, weight, charset, italic,
// underline, strike-out). Names compare without regard to case. The file is
// replaced atomically. Reading checks every line: a line longer than 4096
// bytes, more than 1024 properties, an unknown type or a value out of its
// type's range is an error with its line number, and nothing is loaded.

#include "Dispatch.h"

#include <atomic>
#include <map>
#include <string>

namespace win {

class CPropertyBagLite final : public IPropertyBag {
public:
    CPropertyBagLite();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // Missing names give E_INVALIDARG; a value that does not convert to the
    // asked type gives the conversion's error. Fonts come back as new objects.
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    HRESULT Write(LPCOLESTR name, VARIANT* value) override;

    bool Parse(std::string_view text, std::string* error);
    std::string Text() const;
    bool LoadFile(const std::string& path, std::string* error);
    bool SaveFile(const std::string& path) const;
    bool Has(const std::string& name) const;
    size_t Size() const { return m_values.size(); }

private:
    ~CPropertyBagLite();
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::string, NoCase> m_values;  // name -> "type:value"
    std::atomic<ULONG> m_nRef{1};
};

} // namespace win
