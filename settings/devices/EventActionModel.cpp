/*
 * Works out from plain arguments what the event-action editor offers: the ids to disable, the list
 * values and captions, the relay box positions and the sizes of the camera and preset lists. No
 * function changes shared state, so they can be called in any order. The values and captions of
 * the send intervals are parallel lists, matched by index.
 */
#include "EventActionModel.h"

#include <algorithm>

namespace eventaction {

std::set<int> InitiallyDisabled(int mode, bool hasCamera, int eventKind, bool remote)
{
    std::set<int> off;
    if (mode == MODE_DISK || mode == MODE_LOSS || mode == MODE_TEXTRULE) {
        off.insert({9514, 9515, 9516, 9517, 9518, 9520, 9521, 9581, 9519, 9539});
    } else if (mode == MODE_SENSOR && !hasCamera) {
        off.insert({9514, 9515, 9516, 9517, 9520, 9521, 9581, 9519});
    } else if (mode == MODE_CAMERA && eventKind == EVENT_KIND_MOVE) {
        off.insert(9518);
    }
    // Tested apart from the chain above, which adds nothing for this mode. Ids 9503, 9506 and 9507
    // are tabs 0, 3 and 4, so only tabs 1 and 2 stay.
    if (mode == MODE_STARTUP)
        off.insert({9539, 9542, 9503, 9506, 9507});
    if (mode == MODE_DISK) {
        off.insert(9560);
        for (int id = 9543; id <= 9552; ++id)
            off.insert(id);
    } else if (remote) {
        off.insert(9560);
    }
    if (remote)
        off.insert({9533, 9534});
    return off;
}

const std::vector<int>& SecondsValues()
{
    static const std::vector<int> values{5, 10, 20, 30, 40, 50, 60, 120, 240, 360, 480, 600};
    return values;
}

const std::vector<int>& SendIntervalValues()
{
    static const std::vector<int> values{30000, 60000, 120000, 180000, 300000, 600000};
    return values;
}

std::vector<std::string> SendIntervalCaptions(const char* secText, const char* minText)
{
    // Must keep the order of SendIntervalValues: index 3 is 180000 there and 3 minutes here.
    std::vector<std::string> captions{NumberAndText(30, secText)};
    for (int minutes : {1, 2, 3, 5, 10})
        captions.push_back(NumberAndText(minutes, minText));
    return captions;
}

int FindEntry(const std::vector<int>& values, int value)
{
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

win::RECT RelayBoxRect(int index, const win::RECT& box)
{
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    // For a 90 x 20 box, index 5 falls in column 1 of row 1: x = 48 + 92 = 140, y = 180 + 38 =
    // 218.
    const int x = 48 + (index % 4) * (w + 2);
    const int y = 180 + (index / 4) * (h + 18);
    return win::RECT{x, y, x + w, y + h};
}

int ClampRelayCount(int count)
{
    return std::clamp(count, 0, kMaxRelays);
}

int RelayRows(int count)
{
    // Adding 3 rounds up: 5 relays give 8 / 4 = 2 rows, 0 give none.
    return (ClampRelayCount(count) + 3) / 4;
}

int PtzCameraCount(int channelCount)
{
    switch (channelCount) {
    case 4:
    case 6:
    case 8:
    case 16:
    case 32:
        return channelCount;
    default:
        return 4;
    }
}

tagPRESETCHOICE PresetChoice(bool cameraChosen, int protocol, bool remote, bool hasPresets)
{
    if (!cameraChosen || protocol < 0)
        return {0, false};
    // Tested before the protocol, so a remote camera gets the full but disabled list even with the
    // short protocol.
    if (remote)
        return {999, false};
    if (protocol == kShortPresetProtocol)
        return {20, true};
    if (hasPresets)
        return {999, true};
    return {0, false};
}

std::string NumberAndText(int number, const char* text)
{
    return std::to_string(number) + " " + (text ? text : "");
}

} // namespace eventaction
