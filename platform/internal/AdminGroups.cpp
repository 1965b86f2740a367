/*
 * Splits the administrator group setting from the environment into a list, reading the variable
 * anew on each call.
 */
#include "AdminGroups.h"

#include <cstdlib>
#include <string_view>

namespace win::internal {

std::vector<std::string> AdminGroupNames()
{
    const char* setting = std::getenv("OSTREL_ADMIN_GROUP");
    std::string_view text = (setting && *setting) ? setting : "sudo";
    std::vector<std::string> names;
    size_t start = 0;
    // The index runs one past the text so that the last name, which no comma follows, is taken as
    // well.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',') {
            std::string_view name = text.substr(start, i - start);
            while (!name.empty() && name.front() == ' ')
                name.remove_prefix(1);
            while (!name.empty() && name.back() == ' ')
                name.remove_suffix(1);
            if (!name.empty())
                names.emplace_back(name);
            start = i + 1;
        }
    }
    return names;
}

} // namespace win::internal
