/*
 * Converts a tour between its profile keys and a vector of steps, and works out the keypad's next
 * text. ReadTour passes each stored value through ParseStep, and WriteTour puts the count and
 * steps back inside one batch. Steps count from 1 in the keys and from 0 in the vector.
 */
#include "PtzTourModel.h"

#include "Profile.h"
#include "StoreText.h"

#include <algorithm>
#include <cstdio>

namespace ptztour {

tagTOURSTEP ParseStep(const std::string& text)
{
    tagTOURSTEP step{0, 0};
    if (text.empty())
        return step;
    int preset = 0;
    int term = 0;
    // " 5, 30" gives n = 2 and the step (5, 30), while "5" gives n = 1 and (5, 0). %d skips the
    // leading space that WriteTour stores.
    const int n = std::sscanf(text.c_str(), "%d, %d", &preset, &term);
    if (n >= 1)
        step.nPreset = preset;
    if (n >= 2)
        step.nTerm = term;
    return step;
}

std::vector<tagTOURSTEP> ReadTour(const std::string& file, const std::string& section)
{
    const int stored = static_cast<int>(
        win::GetPrivateProfileIntA(section.c_str(), "PT_PROTOURCNT", 0, file.c_str()));
    // Bounds the loop whatever the file holds: 25 reads as 10, a negative count as 0.
    const int count = std::clamp(stored, 0, kMaxSteps);
    std::vector<tagTOURSTEP> steps;
    for (int n = 1; n <= count; ++n) {
        char key[48];
        std::snprintf(key, sizeof(key), "PT_PROTOURCMD%d", n);
        char value[256] = {};
        win::GetPrivateProfileStringA(section.c_str(), key, "", value, sizeof(value), file.c_str());
        steps.push_back(ParseStep(value));
    }
    return steps;
}

bool WriteTour(const std::string& file, const std::string& section, const std::vector<tagTOURSTEP>& steps)
{
    // The count and its steps replace the file once, together: a tour cut
    // short by a full disk would run steps the user never saved.
    win::CProfileWriteBatch batch(file.c_str());
    if (!batch.IsActive())
        return false;
    bool ok = win::WritePrivateProfileStringA(section.c_str(), "PT_PROTOURCNT",
                                              (" " + std::to_string(steps.size())).c_str(), file.c_str()) != 0;
    // The first failed write ends the loop, and the batch is then abandoned.
    for (std::size_t i = 0; ok && i < steps.size(); ++i) {
        char key[48];
        std::snprintf(key, sizeof(key), "PT_PROTOURCMD%zu", i + 1);
        char value[64];
        std::snprintf(value, sizeof(value), " %d, %d", steps[i].nPreset, steps[i].nTerm);
        ok = win::WritePrivateProfileStringA(section.c_str(), key, value, file.c_str()) != 0;
    }
    if (!ok) {
        batch.Abandon();
        return false;
    }
    return batch.Commit() != 0;
}

std::string KeypadDigit(const std::string& text, int digit, int limit)
{
    const int length = static_cast<int>(text.size());
    if (length == 0)
        return std::to_string(digit);
    // With limit 3, "12" and 5 give "125", and a further digit gives an empty text. "0" and 7 give
    // "7".
    if (length >= limit)
        return std::string();
    return std::to_string(storetext::ToInt(text) * 10 + digit);
}

} // namespace ptztour
