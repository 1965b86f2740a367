/*
 * Turns the text values of a skin description into integers, rectangles, colours, fonts and lists.
 * Each parser takes the whole value or gives nullopt, never a partial result, and no state is kept
 * between calls. ParseRect, ParseFont and ParseValues split at commas and hand the pieces to
 * ParseInt, with ParseColor for list pieces that start with '#'. LiesWithin is a separate check
 * for the caller to make, because ParseRect also accepts negative or reversed edges.
 */
#include "SkinParse.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace skinparse {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Returns views into the caller's text, which must outlive them. Empty pieces are kept, so
// "1,2,3,4," has five parts and is refused as a rectangle.
std::vector<std::string_view> Split(std::string_view s, char sep)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t pos = s.find(sep, start);
        out.push_back(Trim(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start)));
        if (pos == std::string_view::npos)
            break;
        start = pos + 1;
    }
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::optional<int> ParseInt(std::string_view text)
{
    text = Trim(text);
    if (text.empty())
        return std::nullopt;
    // std::from_chars does not accept a leading plus, so it is removed first.
    if (text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the text: "12px" stops early and is refused, and a value too large
    // for int comes back as an error.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Skin numbers are screen pixels: anything beyond these bounds is damage,
// and refusing it here means no width, height or negated font height made
// from them downstream can overflow an int.
constexpr int kMaxCoordinate = 1 << 20;
constexpr int kMaxFontHeight = 4096;

bool LiesWithin(const win::RECT& rect, int extent)
{
    // The edges may touch: an empty rectangle passes, and so does a right or bottom edge equal to
    // extent.
    return rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
           rect.right <= extent && rect.bottom <= extent;
}

std::optional<win::RECT> ParseRect(std::string_view text)
{
    const auto parts = Split(text, ',');
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        auto n = ParseInt(parts[static_cast<std::size_t>(i)]);
        if (!n || *n < -kMaxCoordinate || *n > kMaxCoordinate)
            return std::nullopt;
        v[i] = *n;
    }
    return win::RECT{v[0], v[1], v[2], v[3]};
}

std::optional<win::COLORREF> ParseColor(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
        if (text.size() != 6)
            return std::nullopt;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        // COLORREF keeps red in the low byte, so the parts are swapped round: #FF8000 becomes
        // 0x0080FF.
        return win::RGB(static_cast<win::BYTE>(value >> 16), static_cast<win::BYTE>(value >> 8),
                        static_cast<win::BYTE>(value));
    }
    // A plain number is taken as a COLORREF as it stands, so 255 is red while #0000FF is blue.
    auto n = ParseInt(text);
    if (!n || *n < 0 || *n > 0xFFFFFF)
        return std::nullopt;
    return static_cast<win::COLORREF>(*n);
}

std::optional<win::LOGFONTA> ParseFont(std::string_view text)
{
    const auto parts = Split(text, ',');
    // The name must be shorter than LF_FACESIZE so that the zeroed structure still ends it with a
    // NUL. Up to five numbers may follow.
    if (parts.empty() || parts[0].empty() || parts[0].size() >= win::LF_FACESIZE || parts.size() > 6)
        return std::nullopt;
    win::LOGFONTA lf{};
    std::memcpy(lf.lfFaceName, parts[0].data(), parts[0].size());
    // Numbers left out stay 0: "Arial,-12,700" sets height -12 and weight 700, with no italic or
    // underline.
    int v[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto n = ParseInt(parts[i]);
        if (!n)
            return std::nullopt;
        v[i - 1] = *n;
    }
    if (v[0] < -kMaxFontHeight || v[0] > kMaxFontHeight || v[1] < 0 || v[1] > 1000)
        return std::nullopt;
    lf.lfHeight = v[0];
    lf.lfWeight = v[1];
    lf.lfItalic = v[2] ? 1 : 0;
    lf.lfUnderline = v[3] ? 1 : 0;
    lf.lfCharSet = static_cast<win::BYTE>(v[4]);
    return lf;
}

std::optional<std::vector<int>> ParseValues(std::string_view text)
{
    std::vector<int> values;
    // Blank text is a valid empty list; Split would give one empty piece, which ParseInt refuses.
    if (Trim(text).empty())
        return values;
    const auto parts = Split(text, ',');
    if (parts.size() > kMaxValues)
        return std::nullopt;
    for (auto part : parts) {
        if (!part.empty() && part.front() == '#') {
            auto c = ParseColor(part);
            if (!c)
                return std::nullopt;
            // Colours join the list as COLORREF numbers: "5,#0000FF" gives 5 and 16711680.
            values.push_back(static_cast<int>(*c));
        } else {
            auto n = ParseInt(part);
            if (!n)
                return std::nullopt;
            values.push_back(*n);
        }
    }
    return values;
}

std::optional<int> NumberBetween(std::string_view text, std::string_view prefix, std::string_view suffix)
{
    // At least one character must remain for the number, so a bare "State" does not match.
    if (text.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    if (!EqualNoCase(text.substr(0, prefix.size()), prefix) ||
        !EqualNoCase(text.substr(text.size() - suffix.size()), suffix))
        return std::nullopt;
    std::string_view middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    // ParseInt alone would skip blanks and accept a plus, so this test is what refuses "State 3"
    // and "State+3".
    if (middle.empty() || !(std::isdigit(static_cast<unsigned char>(middle.front())) || middle.front() == '-'))
        return std::nullopt;
    return ParseInt(middle);
}

std::string ItemSection(int set, int id)
{
    return "S" + std::to_string(set) + "." + std::to_string(id);
}

} // namespace skinparse
