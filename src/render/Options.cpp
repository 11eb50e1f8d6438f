#include "Options.h"

#include "Errors.h"
#include "NumberText.h"

#include <sstream>

namespace molvane::render
{
namespace
{
const std::string& valueOf (const std::vector<std::string>& args, size_t& i)
{
    if (i + 1 >= args.size())
        throw BadInput (args[i] + " needs a value (see --help)");
    return args[++i];
}

int readSeed (const std::string& text)
{
    const auto n = readWholeNumber (text);
    if (! n || *n < 0 || *n > 65535)
        throw BadInput ("--seed must be a whole number from 0 to 65535, got '" + text + "'");
    return (int) *n;
}

int readBlockSize (const std::string& text)
{
    const auto n = readWholeNumber (text);
    if (! n || *n < 1 || *n > maxBlockSize)
        throw BadInput ("--block must be a whole number of samples from 1 to " + std::to_string (maxBlockSize)
                        + ", got '" + text + "'");
    return (int) *n;
}

double readTempo (const std::string& text)
{
    const auto bpm = readNumber (text);
    if (! bpm || *bpm <= 0.0 || *bpm > maxTempo)
        throw BadInput ("--tempo must be a number of beats per minute above 0 and at most "
                        + showNumber (maxTempo) + ", got '" + text + "'");
    return *bpm;
}

double readTail (const std::string& text)
{
    const auto seconds = readNumber (text);
    if (! seconds || *seconds < 0.0 || *seconds > maxTailSeconds)
        throw BadInput ("--tail must be a number of seconds from 0 to " + showNumber (maxTailSeconds)
                        + ", got '" + text + "'");
    return *seconds;
}

std::pair<std::string, std::string> readSet (const std::string& text)
{
    const auto equals = text.find ('=');
    if (equals == std::string::npos || equals == 0)
        throw BadInput ("--set expects ID=VALUE, got '" + text + "'");
    return { text.substr (0, equals), text.substr (equals + 1) };
}
} // namespace

Options parseCommandLine (const std::vector<std::string>& args)
{
    Options options;
    std::vector<std::string> positional;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-')
        {
            positional.push_back (a);
            continue;
        }

        if (a == "--")                  optionsEnded = true;
        else if (a == "--help" || a == "-h") options.help = true;
        else if (a == "--list-presets") options.listPresets = true;
        else if (a == "--list-params")  options.listParams = true;
        else if (a == "--preset")       options.preset = valueOf (args, i);
        else if (a == "--state")        options.statePath = valueOf (args, i);
        else if (a == "--save-state")   options.saveStatePath = valueOf (args, i);
        else if (a == "--set")          options.sets.push_back (readSet (valueOf (args, i)));
        else if (a == "--seed")         options.seed = readSeed (valueOf (args, i));
        else if (a == "--tempo")        options.tempo = readTempo (valueOf (args, i));
        else if (a == "--block")        options.blockSize = readBlockSize (valueOf (args, i));
        else if (a == "--tail")         options.tailSeconds = readTail (valueOf (args, i));
        else throw BadInput ("unknown option '" + a + "' (see --help)");
    }

    if (options.help)
        return options;

    if (! options.rendering())
    {
        if (! positional.empty())
            throw BadInput ("--list-presets and --list-params take no INPUT or OUTPUT");
        if (options.saveStatePath)
            throw BadInput ("--save-state needs a render: give INPUT and OUTPUT instead of a list option");
        return options;
    }

    if (positional.size() != 2)
        throw BadInput (positional.size() < 2 ? "expected INPUT and OUTPUT files (see --help)"
                                              : "too many files: expected only INPUT and OUTPUT, got '" + positional[2] + "'");
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

std::string helpText (int defaultSeed, double defaultTailSeconds)
{
    std::ostringstream text;
    text << "usage: molvane-render INPUT OUTPUT [options]\n"
            "       molvane-render --list-presets | --list-params [options]\n"
            "\n"
            "Runs INPUT (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo; 8 to 768 kHz) through Molvane Tindrel at\n"
            "its own sample rate and writes OUTPUT as 24-bit WAV or FLAC, chosen by its extension, with the effect's tail.\n"
            "\n"
            "  --preset NAME|INDEX  start from a factory preset (see --list-presets)\n"
            "  --state FILE         start from a state saved by the plug-in or by the standalone's\n"
            "                       \"Save current state...\"\n"
            "  --set ID=VALUE       set a parameter (repeatable): a plain value in its range, or its\n"
            "                       value text such as 1/8 for a choice or On/Off for a switch (see --list-params)\n"
            "  --seed N             Squirrel seed, 0..65535\n"
            "  --tempo BPM          play as a running host at this tempo, from beat 0, so synced hops,\n"
            "                       beats and stutters follow it; without it the effect runs free at 120 BPM\n"
            "  --block N            samples per processing block (default 512)\n"
            "  --tail SECONDS       silence rendered after the input (default "
         << showNumber (defaultTailSeconds) << ")\n"
            "  --save-state FILE    after the render, write the effect's state as a host would save it\n"
            "  --list-presets       print the factory presets and exit\n"
            "  --list-params        print every parameter's ID, name, range, default and current value\n"
            "                       (after --state, --preset, --set and --seed) and exit\n"
            "\n"
            "Options apply in this order: state, preset, sets, seed; a morph given with --set then moves\n"
            "the parameters between the scenes once.\n"
            "The same input, options and seed give the same output, bit for bit. Without --seed or\n"
            "--set sqseed=..., the seed is the one in --state, or else "
         << defaultSeed << " (the parameter's default); after\n"
            "--preset it is always " << defaultSeed << ", replacing the random seed a preset draws.\n"
            "\n"
            "Exit status: 0 done, 2 bad input or options (nothing written), 1 the render failed.\n";
    return text.str();
}
} // namespace molvane::render
