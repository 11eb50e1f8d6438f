#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace molvane::render
{
struct Options
{
    std::string input;
    std::string output;
    std::optional<std::string> statePath;
    std::optional<std::string> preset;
    std::vector<std::pair<std::string, std::string>> sets; // ID, value text, in command-line order
    std::optional<int> seed;
    std::optional<double> tempo;
    std::optional<double> tailSeconds;
    std::optional<std::string> saveStatePath;
    int blockSize = 512;
    bool listPresets = false;
    bool listParams = false;
    bool help = false;

    bool rendering() const { return ! (help || listPresets || listParams); }
};

constexpr int maxBlockSize = 65536;
constexpr double maxTempo = 1000.0;
constexpr double maxTailSeconds = 3600.0;

// Reads the arguments after the program name. Throws BadInput with a one-line message.
Options parseCommandLine (const std::vector<std::string>& args);

std::string helpText (int defaultSeed, double defaultTailSeconds);
} // namespace molvane::render
