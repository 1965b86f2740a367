/*
 * Parses INI text into lines and sections that remember their byte offsets, and builds edited text
 * by copying the unchanged ranges around an edit. The constructor does the parsing; lookups go
 * through maps keyed by lower-cased name, in which the first section or key of a name wins. The
 * editing methods are const: they return the whole new text and report through changed whether it
 * differs, while the object goes on describing the old text. A further edit must therefore start
 * from an object built from the returned text.
 */
#include "IniFile.h"

#include "Ascii.h"
#include "Wildcard.h"

#include <algorithm>
#include <unordered_map>

namespace win::internal {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

std::string_view CIniFile::Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The parser takes a line starting with ; as a comment and one starting with [ as a header or
// nothing, and it ignores a line with no name before its =, so such names could not be read back
// as keys.
bool CIniFile::WritesAsKey(std::string_view name)
{
    name = Trim(name);
    return !name.empty() && name.front() != '[' && name.front() != ';';
}

std::string CIniFile::Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

CIniFile::CIniFile(std::string bytes) : m_strBytes(std::move(bytes))
{
    std::string_view all = m_strBytes;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t lf = all.find('\n', pos);
        size_t next = lf == std::string_view::npos ? all.size() : lf + 1;
        size_t end = lf == std::string_view::npos ? all.size() : lf;
        // The \r is taken off only before a line feed. Without one, nEnd stays equal to nNext, the
        // sign by which the editing methods know a last line that lacks its end. For "a=1\r\n" at
        // offset 0, nEquals is 1, nEnd 3 and nNext 5.
        if (end > pos && all[end - 1] == '\r' && lf != std::string_view::npos)
            --end;
        tagLINE line{pos, end, next, LineKind::Other, 0, {}, {}};
        std::string_view text = all.substr(pos, end - pos);
        std::string_view trimmed = Trim(text);
        if (trimmed.empty()) {
            line.kind = LineKind::Blank;
        } else if (trimmed.front() == '[') {
            // The last ] closes the name, so [a]b] is named a]b; a line with [ but no ] stays
            // Other and opens no section.
            size_t close = trimmed.rfind(']');
            if (close != std::string_view::npos) {
                line.kind = LineKind::Section;
                line.name = Trim(trimmed.substr(1, close - 1));
            }
        } else if (trimmed.front() == ';') {
            line.kind = LineKind::Comment;
        } else if (size_t eq = text.find('='); eq != std::string_view::npos) {
            std::string_view name = Trim(text.substr(0, eq));
            if (!name.empty()) {
                line.kind = LineKind::Key;
                line.nEquals = pos + eq;
                line.name = name;
                line.value = Trim(text.substr(eq + 1));
            }
        }

        size_t index = m_lines.size();
        if (line.kind == LineKind::Section) {
            m_sections.push_back(tagSECTION{index, index, line.name, {}, {}});
            // try_emplace leaves an existing entry alone, so a repeated section is listed in
            // m_sections while lookups keep finding the first. Repeated keys are treated the same
            // way below.
            m_firstSection.try_emplace(Lower(line.name), m_sections.size() - 1);
        } else if (!m_sections.empty()) {
            tagSECTION& section = m_sections.back();
            // Blank and comment lines extend the section too, so nLast ends up as the line before
            // the next header or the last line of the file.
            section.nLast = index;
            if (line.kind == LineKind::Key) {
                section.keyLines.push_back(index);
                section.firstKey.try_emplace(Lower(line.name), index);
            }
        }
        m_lines.push_back(line);
        pos = next;
    }
}

const CIniFile::tagSECTION* CIniFile::FindSection(std::string_view name) const
{
    auto it = m_firstSection.find(Lower(Trim(name)));
    return it == m_firstSection.end() ? nullptr : &m_sections[it->second];
}

bool CIniFile::HasSection(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

// The view refers to data held by this object and must not outlive it; value is left as it was
// when the result is false.
bool CIniFile::FindValue(std::string_view section, std::string_view key, std::string_view& value) const
{
    const tagSECTION* found = FindSection(section);
    if (!found)
        return false;
    auto it = found->firstKey.find(Lower(Trim(key)));
    if (it == found->firstKey.end())
        return false;
    value = m_lines[it->second].value;
    return true;
}

std::vector<std::string_view> CIniFile::SectionNames() const
{
    std::vector<std::string_view> names;
    names.reserve(m_sections.size());
    for (const tagSECTION& section : m_sections)
        names.push_back(section.name);
    return names;
}

// Names come in file order with repeats kept, from the first section of that name alone; a missing
// section gives an empty list.
std::vector<std::string_view> CIniFile::KeyNames(std::string_view section) const
{
    std::vector<std::string_view> names;
    if (const tagSECTION* found = FindSection(section)) {
        for (size_t line : found->keyLines)
            names.push_back(m_lines[line].name);
    }
    return names;
}

std::string CIniFile::WithValue(std::string_view section, std::string_view key, std::string_view value,
                                bool& changed) const
{
    std::string_view sectionName = Trim(section);
    std::string_view keyName = Trim(key);
    const tagSECTION* found = FindSection(sectionName);
    std::string out;
    out.reserve(m_strBytes.size() + sectionName.size() + keyName.size() + value.size() + 8);

    if (!found) {
        // A new section goes at the end, after a blank line.
        out = m_strBytes;
        // The first break ends an unfinished last line and the second makes the blank line, so a
        // file ending in a=1 without a line break gets both.
        if (!out.empty() && out.back() != '\n')
            out += "\r\n";
        if (!m_lines.empty() && m_lines.back().kind != LineKind::Blank)
            out += "\r\n";
        out.append("[").append(sectionName).append("]\r\n");
        out.append(keyName).append("=").append(value).append("\r\n");
        changed = true;
        return out;
    }

    auto it = found->firstKey.find(Lower(keyName));
    if (it != found->firstKey.end()) {
        // In place, keeping the key's spelling and everything up to its '='.
        const tagLINE& line = m_lines[it->second];
        // For a=1 the copy takes a= and the old value is dropped up to nNext. The new line ends in
        // \r\n, so setting the same value still reports a change if the line had another ending or
        // blanks around its value.
        out.append(m_strBytes, 0, line.nEquals + 1);
        out.append(value).append("\r\n");
        out.append(m_strBytes, line.nNext, std::string::npos);
        changed = out != m_strBytes;
        return out;
    }

    // A new key follows the last key of its section (or its header).
    const tagLINE& after = m_lines[found->keyLines.empty() ? found->nHeader : found->keyLines.back()];
    out.append(m_strBytes, 0, after.nNext);
    if (after.nNext == after.nEnd)  // the file's last line, without its end
        out += "\r\n";
    out.append(keyName).append("=").append(value).append("\r\n");
    out.append(m_strBytes, after.nNext, std::string::npos);
    changed = true;
    return out;
}

std::string CIniFile::WithValues(const std::vector<tagVALUE>& values, bool& changed) const
{
    // A value whose key the file has replaces that key's line; a new key of
    // a section the file has follows the section's last key, after the new
    // keys set before it; a new section follows the file's end, after the
    // new sections set before it. Names set again later keep their first
    // place and spelling and take the later value.
    struct tagNEWKEY {
        std::string_view name;
        std::string_view value;
    };
    struct tagNEWSECTION {
        std::string_view name;
        std::vector<tagNEWKEY> keys;
    };
    auto setKey = [](std::vector<tagNEWKEY>& keys, std::string_view name, std::string_view value) {
        for (tagNEWKEY& key : keys) {
            if (EqualNoCase(key.name, name)) {
                key.value = value;
                return;
            }
        }
        keys.push_back({name, value});
    };

    // Lookups are made against the file as parsed, so the edits are first gathered by line and
    // section and the text is then built in one pass.
    std::unordered_map<size_t, std::string_view> replaced;          // key line -> value
    std::unordered_map<size_t, std::vector<tagNEWKEY>> appended;    // section -> new keys
    std::vector<tagNEWSECTION> added;
    for (const tagVALUE& v : values) {
        std::string_view sectionName = Trim(v.section);
        std::string_view keyName = Trim(v.key);
        if (const tagSECTION* found = FindSection(sectionName)) {
            auto it = found->firstKey.find(Lower(keyName));
            if (it != found->firstKey.end())
                replaced[it->second] = v.value;
            else
                setKey(appended[static_cast<size_t>(found - m_sections.data())], keyName, v.value);
            continue;
        }
        auto section = std::find_if(added.begin(), added.end(),
                                    [&](const tagNEWSECTION& s) { return EqualNoCase(s.name, sectionName); });
        if (section == added.end())
            section = added.insert(added.end(), tagNEWSECTION{sectionName, {}});
        setKey(section->keys, keyName, v.value);
    }

    // Where each section's new keys go: after its last key, or its header.
    std::unordered_map<size_t, size_t> anchors;  // line -> section
    for (const auto& [section, keys] : appended) {
        const tagSECTION& s = m_sections[section];
        anchors[s.keyLines.empty() ? s.nHeader : s.keyLines.back()] = section;
    }

    std::string out;
    out.reserve(m_strBytes.size() + 64 * values.size());
    for (size_t index = 0; index < m_lines.size(); ++index) {
        const tagLINE& line = m_lines[index];
        // The lines cover the text without gaps, so copying each from nBegin to nNext reproduces
        // the file. ended tells whether the line just written has its line break, which a key
        // appended after it needs.
        bool ended = true;
        if (auto it = replaced.find(index); it != replaced.end()) {
            out.append(m_strBytes, line.nBegin, line.nEquals + 1 - line.nBegin);
            out.append(it->second).append("\r\n");
        } else {
            out.append(m_strBytes, line.nBegin, line.nNext - line.nBegin);
            ended = line.nNext != line.nEnd;
        }
        if (auto it = anchors.find(index); it != anchors.end()) {
            if (!ended)  // the file's last line, without its end
                out += "\r\n";
            for (const tagNEWKEY& key : appended[it->second])
                out.append(key.name).append("=").append(key.value).append("\r\n");
        }
    }

    for (const tagNEWSECTION& section : added) {
        if (!out.empty() && out.back() != '\n')
            out += "\r\n";
        // A blank line sets the section off unless the file ends in one.
        std::string_view last = out;
        // The text ends in \n here. That is cut off, and what follows the previous \n is the last
        // line: after "a=1\r\n" it holds a=1 and a blank line is added, after "a=1\r\n\r\n" it
        // holds just \r and none is.
        if (!last.empty()) {
            last.remove_suffix(1);
            last = last.substr(last.rfind('\n') == std::string_view::npos ? 0 : last.rfind('\n') + 1);
            if (!Trim(last).empty())
                out += "\r\n";
        }
        out.append("[").append(section.name).append("]\r\n");
        for (const tagNEWKEY& key : section.keys)
            out.append(key.name).append("=").append(key.value).append("\r\n");
    }
    changed = out != m_strBytes;
    return out;
}

// The indexes must be ascending and without repeats: copied moves past each removed line, and
// going back would make the unsigned nBegin - copied wrap around.
std::string CIniFile::Without(const std::vector<size_t>& lines) const
{
    std::string out;
    out.reserve(m_strBytes.size());
    size_t copied = 0;
    for (size_t index : lines) {
        const tagLINE& line = m_lines[index];
        out.append(m_strBytes, copied, line.nBegin - copied);
        copied = line.nNext;
    }
    out.append(m_strBytes, copied, std::string::npos);
    return out;
}

std::string CIniFile::WithoutKey(std::string_view section, std::string_view key, bool& changed) const
{
    std::vector<size_t> doomed;
    if (const tagSECTION* found = FindSection(section)) {
        std::string wanted = Lower(Trim(key));
        // Every line with this key goes, not just the first, because the next one would otherwise
        // become the value that is found.
        for (size_t line : found->keyLines) {
            if (Lower(m_lines[line].name) == wanted)
                doomed.push_back(line);
        }
    }
    changed = !doomed.empty();
    return changed ? Without(doomed) : m_strBytes;
}

std::string CIniFile::WithoutSection(std::string_view section, bool& changed) const
{
    std::vector<size_t> doomed;
    std::string wanted = Lower(Trim(section));
    // Repeated sections of this name are all removed; dropping the first alone would bring the
    // next one into view.
    for (const tagSECTION& s : m_sections) {
        if (Lower(s.name) != wanted)
            continue;
        size_t first = s.nHeader;
        // The blank line that set off a section at the end of the file goes with it.
        if (s.nLast + 1 == m_lines.size()) {
            while (first > 0 && m_lines[first - 1].kind == LineKind::Blank
                   && (doomed.empty() || doomed.back() < first - 1))
                --first;
        }
        for (size_t line = first; line <= s.nLast; ++line)
            doomed.push_back(line);
    }
    changed = !doomed.empty();
    return changed ? Without(doomed) : m_strBytes;
}

} // namespace win::internal
