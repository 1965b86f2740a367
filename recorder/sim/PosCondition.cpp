/*
 * Turns a slash-ended condition into parts and tests text lines against them. Parse resolves field
 * numbers to names once, so Matches needs no field list. The first part that fails rejects the
 * line; with no parts, a line matches. Matches belongs after a Parse that returned true, since a
 * refused condition can leave earlier parts in m_parts.
 */
#include "PosCondition.h"

#include <cstdlib>
#include <sstream>

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Words end at whitespace, so a value holds no spaces; the first word with that name wins.
std::optional<std::string> FieldValue(const std::string& line, const std::string& name)
{
    std::istringstream in(line);
    std::string token;
    while (in >> token) {
        const auto eq = token.find('=');
        if (eq != std::string::npos && token.compare(0, eq, name) == 0 && eq == name.size())
            return token.substr(eq + 1);
    }
    return std::nullopt;
}

bool Numeric(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Empty text also leaves end on the terminator, hence its own check; "12x" stops at x and
    // fails.
    return !text.empty() && *end == 0;
}

bool ParseIndex(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::atoi(text.c_str());
    return true;
}

} // namespace

bool CPosCondition::Parse(const std::string& fieldList, const std::string& condition)
{
    m_parts.clear();
    std::vector<std::string> names;
    // Position counts from 0 and the leading character is dropped: in "1Amount,2Time" field 1 is
    // Time.
    for (const auto& token : Split(fieldList, ','))
        if (!token.empty())
            names.push_back(token.substr(1));
    if (condition.empty() || condition.back() != '/')
        return false;
    const auto pieces = Split(condition, '/');
    if (pieces.size() > 3)
        return false;
    for (const auto& piece : pieces) {
        if (piece.empty())
            continue;
        const auto fields = Split(piece, ',');
        tagPART part;
        if (fields.size() == 2 && fields[0] == "1") {
            part.nKind = 1;
            part.strText = fields[1];
        } else if (fields.size() >= 2 && fields.size() <= 4 && fields[0] == "2") {
            int field = -1;
            if (!ParseIndex(fields[1], field) || field >= static_cast<int>(names.size()))
                return false;
            part.nKind = 2;
            part.strField = names[field];
            part.values.assign(fields.begin() + 2, fields.end());
        } else {
            return false;
        }
        m_parts.push_back(part);
    }
    return true;
}

bool CPosCondition::Matches(const std::string& line) const
{
    for (const auto& part : m_parts) {
        if (part.nKind == 1) {
            if (line.find(part.strText) == std::string::npos)
                return false;
            continue;
        }
        const auto value = FieldValue(line, part.strField);
        if (!value)
            return false;
        if (part.values.size() == 1 && *value != part.values[0])
            return false;
        if (part.values.size() == 2) {
            double v, lo, hi;
            // Amount=9 lies outside 10..20 as a number. Time=10:15 is no number to strtod, so
            // 09:00..11:00 is compared as text, which suits zero-padded values.
            if (Numeric(*value, v) && Numeric(part.values[0], lo) && Numeric(part.values[1], hi)) {
                if (v < lo || v > hi)
                    return false;
            } else if (*value < part.values[0] || *value > part.values[1]) {
                return false;
            }
        }
    }
    return true;
}
