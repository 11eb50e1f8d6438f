#pragma once

#include <string>

namespace molvane::render
{
// Removes this file if the program is stopped by Ctrl-C, a hang-up or a kill, so an interrupted
// render leaves no temporary file behind. An empty path forgets it.
void removeOnInterrupt (const std::string& path);
} // namespace molvane::render
