#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace molvane::render
{
enum class SampleFormat { int16, int24, float32 };

struct Options
{
    std::vector<std::string> inputs;        // one in the INPUT OUTPUT form
    std::string output;                     // INPUT OUTPUT form only
    std::optional<std::string> outDir;
    std::string format = "wav";             // extension of the files written to outDir
    std::vector<int> seeds;                 // --seeds, in the order given
    SampleFormat sampleFormat = SampleFormat::int24;
    std::optional<int> channels;            // none: as the input
    std::optional<std::string> statePath;
    std::optional<std::string> preset;
    std::vector<std::pair<std::string, std::string>> sets; // ID, value text, in command-line order
    std::optional<int> seed;
    std::optional<double> tempo;
    std::optional<double> tailSeconds;
    std::optional<std::string> saveStatePath;
    // The sound the other options set up, kept as a user preset of this name; force replaces
    // a user preset of the same name.
    std::optional<std::string> savePreset;
    bool force = false;
    bool savePresetOnly = false;            // --save-preset without INPUT or OUTPUT
    // The Squirrel's taming, added to what a --state holds: bit 3 s + k locks main control k
    // of stage s, bit s pins stage s.
    int lockMask = 0;
    int pinMask = 0;
    bool focus = false;
    int blockSize = 512;
    bool listPresets = false;
    bool listParams = false;
    bool help = false;
    bool version = false;

    bool rendering() const { return ! (help || version || listPresets || listParams || savePresetOnly); }
    // Several outputs, or names made from the input's or the output's: one line per file.
    bool batch() const { return outDir.has_value() || ! seeds.empty(); }
};

constexpr int maxBlockSize = 65536;
constexpr double maxTempo = 1000.0;
constexpr double maxTailSeconds = 3600.0;
constexpr int maxSeed = 65535;
constexpr int maxSeedRenders = 1024; // a typo such as 1-60000 asks for hours of renders

// Reads the arguments after the program name. Throws BadInput with a one-line message.
Options parseCommandLine (const std::vector<std::string>& args);

// "1-4,9" -> 1 2 3 4 9. Throws BadInput for a reversed range, a seed out of range, a repeat
// or more than maxSeedRenders seeds.
std::vector<int> readSeedList (const std::string& text);

// "gpitch,Whirl Rate" -> their bits in a lock mask. Only the three main controls of each
// stage, by ID or name as --set takes them. Throws BadInput naming the lockable IDs.
int readLockList (const std::string& text);

// "frost,GRANULE" -> their bits in a pin mask. Throws BadInput naming the stages.
int readPinList (const std::string& text);

std::string helpText (int defaultSeed, double defaultTailSeconds);

// "molvane-render 1.0.0": the program's name and the project's version, one line.
std::string versionText();
} // namespace molvane::render
