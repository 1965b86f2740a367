#pragma once

// One private-profile (INI) file: its bytes, and an index over its lines that
// answers reads and produces the bytes of an edited file.
//
// Lines end in LF or CRLF. "[name]" starts a section (text after the last ']'
// is ignored), a line whose first non-blank is ';' is a comment, "name=value"
// is a key of the section above it; blank lines and anything else are kept
// but mean nothing. Names and values are trimmed of blanks; names compare
// without regard to ASCII case and the first section and the first key of a
// name win. Bytes are never interpreted otherwise.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace win::internal {

class CIniFile {
public:
    explicit CIniFile(std::string bytes);
    // The index points into the bytes, so the object stays where it was made.
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    const std::string& Bytes() const { return m_strBytes; }

    // The trimmed value of the first key of that name in the first section of
    // that name, quotes not yet removed; false when either is missing.
    bool FindValue(std::string_view section, std::string_view key, std::string_view& value) const;
    bool HasSection(std::string_view section) const;

    // Section names in file order, and the key names of the first section of a
    // name in file order.
    std::vector<std::string_view> SectionNames() const;
    std::vector<std::string_view> KeyNames(std::string_view section) const;

    // The bytes of the file after an edit; `changed` is false (and the bytes
    // are the current ones) when the edit would change nothing. A new or
    // replaced line ends in CRLF; every other line stays byte for byte.
    std::string WithValue(std::string_view section, std::string_view key, std::string_view value, bool& changed) const;

    // One value set by a writer; the value holds no line break.
    struct tagVALUE {
        std::string section;
        std::string key;
        std::string value;
    };
    // The bytes after setting every value in turn, exactly as WithValue
    // applied once per value would give them, in one pass over the file.
    // Key names that would not read back as keys (starting with '[' or ';')
    // are the caller's to apply one at a time: see WritesAsKey.
    std::string WithValues(const std::vector<tagVALUE>& values, bool& changed) const;
    // Removes every line of that key from the first section of the name.
    std::string WithoutKey(std::string_view section, std::string_view key, bool& changed) const;
    // Removes every section of the name, header to the line before the next
    // header; at the end of the file, the blank lines before it as well.
    std::string WithoutSection(std::string_view section, bool& changed) const;

    // Whether "name=value" reads back as a key of that name.
    static bool WritesAsKey(std::string_view name);

    // Blanks as Windows trims them around names and values.
    static std::string_view Trim(std::string_view text);
    static std::string Lower(std::string_view text);

private:
    enum class LineKind { Blank, Comment, Section, Key, Other };

    struct tagLINE {
        size_t nBegin;  // first byte
        size_t nEnd;    // end of the text, before CR LF
        size_t nNext;   // first byte of the next line
        LineKind kind;
        size_t nEquals;  // a key line's '='
        std::string_view name;
        std::string_view value;
    };

    struct tagSECTION {
        size_t nHeader;  // line of "[name]"
        size_t nLast;    // last line before the next header
        std::string_view name;
        std::vector<size_t> keyLines;
        std::unordered_map<std::string, size_t> firstKey;  // lower-case name -> line
    };

    const tagSECTION* FindSection(std::string_view name) const;
    std::string Without(const std::vector<size_t>& lines) const;

    std::string m_strBytes;
    std::vector<tagLINE> m_lines;
    std::vector<tagSECTION> m_sections;
    std::unordered_map<std::string, size_t> m_firstSection;  // lower-case name -> section
};

} // namespace win::internal
