// Feeds arbitrary bytes to the text the programs take from outside: the
// command line (any caller), the POS field list (the recorder), the target
// time and skin rectangles. Whatever comes in, the results stay within
// their rooms.

#include "EventSearchLogic.h"
#include "PopupLogic.h"
#include "cmdline/ClientCommandLine.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const tagCLIENTCOMMANDLINE line = ParseClientCommandLine(text);
    if (line.strUser.size() > 254 || line.strPassword.size() > 254 || line.strAddress.size() > 254
        || line.strTime.size() > 254)
        std::abort();

    const tagFIELDLIST fields = ParseFieldList(text.data(), static_cast<int>(text.size()));
    if (fields.nCount > EVENT_FIELD_TABLE || fields.names.size() > static_cast<std::size_t>(EVENT_FIELD_TABLE))
        std::abort();
    for (const std::string& name : fields.names) {
        if (name.size() >= EVENT_TOKEN_LIMIT)
            std::abort();
        const int kind = fields.kinds[0];
        const std::string c = FormatCondition(2, kind, name, name);
        if (JoinConditions(c, c, c).size() > EVENT_CONDITION_LIMIT)
            std::abort();
    }

    (void)ParseStartTime(text);
    const tagTARGETTIME target = ParseTargetTime(text);
    tagFRAME_TIME frame{};
    if (size >= sizeof(frame))
        std::memcpy(&frame, data, sizeof(frame));
    const int wait = PacingWaitMs(frame, target);
    if (wait < 0 || wait > 1000)
        std::abort();

    tagBUTTONSKIN skin;
    skin.dest = ParseSkinRect(text);
    skin.hot = {skin.dest.right, skin.dest.bottom};
    const tagBUTTONSKIN checked = CheckButtonSkin(skin, 400, 380);
    if (checked.Width() < 0 || checked.Height() < 0 || checked.dest.right > 400 || checked.dest.bottom > 380)
        std::abort();
    return 0;
}
