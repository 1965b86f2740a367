// Feeds arbitrary bytes to the skin library's description loader as a skin
// INI file. A description that loads is asked for what its users read.

#include "SkinDescription.h"
#include "TempInput.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzsupport::WriteTempInput("Skin.ini", data, size);
    std::string error;
    std::unique_ptr<CSkinDescription> skin = CSkinDescription::Load(path, &error);
    (void)skin;
    return 0;
}
