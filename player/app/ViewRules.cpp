/*
 * Stateless helpers that compute results from their arguments alone, so they can be called in any
 * order.
 */
#include "ViewRules.h"

std::string ClipPathFromArguments(const std::vector<std::string>& args)
{
    std::string line;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1)
            line += ' ';
        line += args[i];
    }
    // The size test keeps size() - 2 from wrapping around: a lone quote gives an empty path.
    if (!line.empty() && line.front() == '"')
        line = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
    return line;
}

QSize SizedFrame(QSize window, QSize client, int factor)
{
    // The fraction is dropped after multiplying: factor 2 gives 633.6, hence 633, not twice 316.
    const int width = (window.width() - client.width()) +
                      static_cast<int>(BASE_PICTURE_WIDTH * 0.9 * factor);
    const int height = factor * ((window.height() - client.height()) + BASE_PICTURE_HEIGHT);
    return QSize(width, height);
}

bool DropOpensClip(const std::vector<std::string>& files, const std::string& currentPath, std::string& path)
{
    if (files.size() != 1)
        return false;
    const std::string& dropped = files.front();
    if (dropped.empty() || dropped == currentPath)
        return false;
    // Written only on success; a refused drop leaves the caller's string untouched.
    path = dropped;
    return true;
}
