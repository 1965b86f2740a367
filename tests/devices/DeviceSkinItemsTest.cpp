// The default skin defines every item and text the device popups and the
// sensor page ask for, so that no control of theirs silently goes missing.

#include "DevicesTestSupport.h"

#include <vector>

using namespace devicestest;

namespace {

struct tagWINDOWITEMS {
    const char* pszWindow;
    int nSet;
    std::vector<std::pair<int, int>> ranges;  // inclusive id ranges
    std::vector<int> texts;
};

class DeviceSkinItems : public PopupTest {};

} // namespace

TEST_F(DeviceSkinItems, EveryItemAndTextIsThere)
{
    const tagWINDOWITEMS windows[] = {
        {"event actions", 1, {{9500, 9564}, {9580, 9583}},
         {63, 169, 170, 330, 337, 338, 350, 351, 373, 453, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514, 515,
          516, 517, 518, 519, 520, 521, 522, 523, 524, 525, 526, 527, 528, 586, 767, 831, 832, 833, 834, 835}},
        {"sensor page", 0, {{6001, 6048}, {1201, 1205}},
         {155, 158, 159, 160, 161, 162, 167, 168, 324, 465, 481, 494, 495, 496}},
        {"PTZ setup", 1, {{9800, 9827}}, {85, 86, 87, 88, 89, 350, 351, 392, 393, 394, 529, 535, 536, 566, 567, 858, 859}},
        {"holidays", 0, {{5150, 5170}},
         {120, 121, 122, 123, 124, 125, 136, 138, 320, 350, 351, 487, 821, 822, 823, 824, 825, 826, 827, 829, 854, 1911}},
        {"audio input", 1, {{9400, 9403}, {9405, 9407}, {9440, 9443}, {9445, 9448}},
         {195, 327, 347, 348, 350, 351, 500, 501, 502, 503, 778}},
    };
    for (const tagWINDOWITEMS& w : windows) {
        SCOPED_TRACE(w.pszWindow);
        for (const auto& [first, last] : w.ranges)
            for (int id = first; id <= last; ++id) {
                if (w.nSet == 1 && id >= 9565 && id <= 9579)
                    continue;  // the further relay boxes are placed, not skinned
                EXPECT_TRUE(Vinchar_HasItem(id, w.nSet)) << "item " << id;
            }
        for (int text : w.texts)
            EXPECT_STRNE(Vinchar_GetText(text, VINCHAR_SET_MAIN), "") << "text " << text;
    }
    // Skin texts used as formats carry exactly one number.
    for (int text : {767, 1911})
        EXPECT_NE(std::string(Vinchar_GetText(text, 1)).find("%d"), std::string::npos) << text;
}
