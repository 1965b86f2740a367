#pragma once

// The seed writers of the protocol fuzz targets store each seed as the
// messages of one exchange, back to back, as they would come off the socket.

#include "WinTypes.h"

#include <fstream>
#include <string>
#include <vector>

namespace fuzzsupport {

inline void WriteSeed(const std::string& dir, const std::string& name,
                      const std::vector<std::vector<win::BYTE>>& messages)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    for (const auto& message : messages)
        out.write(reinterpret_cast<const char*>(message.data()), static_cast<std::streamsize>(message.size()));
}

} // namespace fuzzsupport
