/*
 * Turns the command line into an Options value, and reports the first thing wrong with it as a
 * BadInput. parseCommandLine walks the arguments once: an option's value is fetched by valueOf
 * and, where it has a fixed form, checked by one of the read functions, while everything else is
 * kept as a file name. Rules that involve several options are tested only after that walk, so the
 * order in which options are typed does not matter to them. The seed, lock and pin lists have
 * their own parsers, and the last two return bit masks. The help text is built here too, partly
 * from the same limits the parsers enforce.
 */
#include "Options.h"

#include "Errors.h"
#include "ParameterValues.h"

#include "parameters/NumberText.h"
#include "parameters/SeedCode.h"

#include <juce_core/juce_core.h>

#include <set>
#include <sstream>

namespace molvane::render
{
namespace
{
using params::readNumber;
using params::readWholeNumber;
using params::showNumber;

// Moves the caller's index on to the value, so the loop in parseCommandLine does not meet it again
// as an option or a file. The value is taken whatever it looks like: "--tail -1" hands "-1" to
// readTail, which refuses it by range.
const std::string& valueOf (const std::vector<std::string>& args, size_t& i)
{
    // Tested before the index moves, so the message can still name the option itself.
    if (i + 1 >= args.size())
        throw BadInput (args[i] + " needs a value (see --help)");
    // The reference points into args, so it is good only as long as that vector is unchanged.
    return args[++i];
}

// The seed's digits, or its code as the editor shows it.
int readSeed (const std::string& text)
{
    // Tried first: text that reads as a code is never looked at as a number.
    if (const auto code = params::readSeedCode (juce::String (text)))
        return *code;
    // The range is tested on the wide value, before the cast to int, so a huge number is refused
    // instead of being cut down to some other seed.
    const auto n = readWholeNumber (text);
    if (! n || *n < 0 || *n > maxSeed)
        throw BadInput ("--seed must be a whole number from 0 to " + std::to_string (maxSeed) + " or a code from "
                        + params::seedCode (0).toStdString() + " to " + params::seedCode (maxSeed).toStdString()
                        + ", got '" + text + "'");
    return (int) *n;
}

// Exact spellings only, apart from the case of the f. A bare "32" is refused, and the message
// shows the f that is needed.
SampleFormat readBits (const std::string& text)
{
    if (text == "16")
        return SampleFormat::int16;
    if (text == "24")
        return SampleFormat::int24;
    if (text == "32f" || text == "32F")
        return SampleFormat::float32;
    throw BadInput ("--bits must be 16, 24 or 32f (32-bit float), got '" + text + "'");
}

// Compares text instead of reading a number, so "01", "+1" and "2.0" are refused.
int readChannels (const std::string& text)
{
    if (text == "1" || text == "2")
        return text == "1" ? 1 : 2;
    throw BadInput ("--channels must be 1 (mono) or 2 (stereo), got '" + text + "'");
}

// Returns the lower-case form: "FLAC" comes back as "flac", which the check of --bits 32f against
// the format relies on when it compares with ==.
std::string readFormat (const std::string& text)
{
    const auto format = juce::String (text).toLowerCase().toStdString();
    if (format == "wav" || format == "flac")
        return format;
    throw BadInput ("--format must be wav or flac, got '" + text + "'");
}

// Stands in for --format when there is a single output, where the name alone decides the format.
// Only the spelling of the path is looked at, in any case.
bool endsWithFlac (const std::string& path)
{
    return juce::String (path).endsWithIgnoreCase (".flac");
}

// Both ends of the range are allowed; 0 is refused, as a block must hold at least one sample.
int readBlockSize (const std::string& text)
{
    const auto n = readWholeNumber (text);
    if (! n || *n < 1 || *n > maxBlockSize)
        throw BadInput ("--block must be a whole number of samples from 1 to " + std::to_string (maxBlockSize)
                        + ", got '" + text + "'");
    return (int) *n;
}

// Unlike the tail, a tempo of exactly 0 is refused, while maxTempo itself is accepted.
double readTempo (const std::string& text)
{
    const auto bpm = readNumber (text);
    if (! bpm || *bpm <= 0.0 || *bpm > maxTempo)
        throw BadInput ("--tempo must be a number of beats per minute above 0 and at most "
                        + showNumber (maxTempo) + ", got '" + text + "'");
    return *bpm;
}

// 0 is a valid answer here and asks for no silence after the input.
double readTail (const std::string& text)
{
    const auto seconds = readNumber (text);
    if (! seconds || *seconds < 0.0 || *seconds > maxTailSeconds)
        throw BadInput ("--tail must be a number of seconds from 0 to " + showNumber (maxTailSeconds)
                        + ", got '" + text + "'");
    return *seconds;
}

// The items of a comma-separated list, each trimmed; an empty one is refused.
std::vector<std::string> listItems (const std::string& option, const std::string& text, const std::string& expects)
{
    std::vector<std::string> items;
    size_t start = 0;
    // Each pass takes one item and the pass that finds no further comma returns, so the result
    // holds at least one item. A trailing comma leads to one more pass with an empty item, so
    // "frost," is refused, as is an empty text.
    while (true)
    {
        const size_t comma = text.find (',', start);
        // In "gpitch, wrate" the comma is at 6, so the first item is characters 0 to 5; the next
        // starts at 7 and loses its leading space to trim.
        const auto item = juce::String (text.substr (start, comma == std::string::npos ? std::string::npos : comma - start))
                              .trim()
                              .toStdString();
        // Tested after trimming, so an item of spaces alone counts as empty.
        if (item.empty())
            throw BadInput (option + " expects " + expects + ", got '" + text + "'");
        items.push_back (item);
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// Lists for the error message the controls readLockList accepts, taken from the parameter table so
// the two agree. It steps from main0 to the next two roles by number, so those three must stay
// adjacent in the enum, and every stage must have a row for each, as the result of findRow is used
// directly.
std::string lockableIds()
{
    std::string ids;
    for (int s = 0; s < params::numStages; ++s)
        for (int k = 0; k < 3; ++k)
            ids += (ids.empty() ? "" : ",") + std::string (params::findRow (params::stageOwner (s), (params::Role) ((int) params::Role::main0 + k))->id);
    return ids;
}

// The names come from the same calls readPinList compares against, so its message shows exactly
// what it would have accepted.
std::string stageNames()
{
    std::string names;
    for (int s = 0; s < params::numStages; ++s)
        names += (names.empty() ? "" : ", ") + std::string (params::ownerName (params::stageOwner (s)));
    return names;
}

// Splits at the first equals sign, so any later one belongs to the value. An empty name is
// refused, but an empty value is passed on: "mix=" gives "mix" and "". Neither the name nor the
// value is checked against the parameters here.
std::pair<std::string, std::string> readSet (const std::string& text)
{
    const auto equals = text.find ('=');
    if (equals == std::string::npos || equals == 0)
        throw BadInput ("--set expects ID=VALUE or NAME=VALUE, got '" + text + "'");
    return { text.substr (0, equals), text.substr (equals + 1) };
}
} // namespace

// Expects the arguments without the program name. When an option is repeated, --set collects every
// pair, --lock and --pin add to their masks, and options with a single value, --seeds included,
// keep the last one given.
Options parseCommandLine (const std::vector<std::string>& args)
{
    Options options;
    std::vector<std::string> positional;
    // Set by "--"; from then on each argument is a file name, which is how a file called
    // "-take.wav" can be given.
    bool optionsEnded = false;
    // Remembers that --format was typed at all, since its value alone cannot tell a default from a
    // choice: "--format wav" without --out-dir has to be refused too.
    bool formatGiven = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // The length test sends a lone "-" and an empty argument to the file names, and also keeps
        // a[0] from being read on an empty string.
        if (optionsEnded || a.size() < 2 || a[0] != '-')
        {
            positional.push_back (a);
            continue;
        }

        // Options are matched whole and a value is always the next argument, so "--seed=7" is an
        // unknown option. Values are checked as they are met, so the leftmost mistake is the one
        // reported.
        if (a == "--")                  optionsEnded = true;
        else if (a == "--help" || a == "-h") options.help = true;
        else if (a == "--version")      options.version = true;
        else if (a == "--list-presets") options.listPresets = true;
        else if (a == "--list-params")  options.listParams = true;
        else if (a == "--preset")       options.preset = valueOf (args, i);
        else if (a == "--state")        options.statePath = valueOf (args, i);
        else if (a == "--save-state")   options.saveStatePath = valueOf (args, i);
        else if (a == "--save-preset")  options.savePreset = valueOf (args, i);
        else if (a == "--force")        options.force = true;
        else if (a == "--set")          options.sets.push_back (readSet (valueOf (args, i)));
        else if (a == "--lock")         options.lockMask |= readLockList (valueOf (args, i));
        else if (a == "--pin")          options.pinMask |= readPinList (valueOf (args, i));
        else if (a == "--focus")        options.focus = true;
        else if (a == "--seed")         options.seed = readSeed (valueOf (args, i));
        else if (a == "--seeds")        options.seeds = readSeedList (valueOf (args, i));
        else if (a == "--out-dir")      options.outDir = valueOf (args, i);
        else if (a == "--format")       formatGiven = true, options.format = readFormat (valueOf (args, i));
        else if (a == "--bits")         options.sampleFormat = readBits (valueOf (args, i));
        else if (a == "--channels")     options.channels = readChannels (valueOf (args, i));
        else if (a == "--tempo")        options.tempo = readTempo (valueOf (args, i));
        else if (a == "--block")        options.blockSize = readBlockSize (valueOf (args, i));
        else if (a == "--tail")         options.tailSeconds = readTail (valueOf (args, i));
        else throw BadInput ("unknown option '" + a + "' (see --help)");
    }

    // Help and version skip the rules below, so "--help --force" still prints help. An unknown
    // option or a bad value has already thrown in the loop, even next to --help.
    if (options.help || options.version)
        return options;

    if (options.force && ! options.savePreset)
        throw BadInput ("--force only lets --save-preset replace a user preset of the same name");
    if (options.savePreset)
    {
        // Only a blank name is caught here; the name is stored as typed, without trimming.
        if (juce::String (*options.savePreset).trim().isEmpty())
            throw BadInput ("--save-preset needs a name");
        if (! options.seeds.empty())
            throw BadInput ("--save-preset keeps one sound: it cannot be combined with --seeds");
        // True only when saving is all the command asks for. With "--save-preset Mine in.wav
        // out.wav" there are file names, so it is false and the render goes on. It is set before
        // rendering() and batch() are asked below.
        options.savePresetOnly = positional.empty() && ! options.outDir && ! options.listPresets && ! options.listParams;
    }

    // Commands without a render leave through this block. Anything that only makes sense with a
    // render is refused instead of being silently ignored.
    if (! options.rendering())
    {
        if (! positional.empty())
            throw BadInput ("--list-presets and --list-params take no INPUT or OUTPUT");
        if (options.saveStatePath)
            throw BadInput ("--save-state needs a render: give INPUT and OUTPUT instead of a list option");
        if (options.batch())
            throw BadInput ("--out-dir and --seeds need a render: give INPUT files instead of a list option");
        return options;
    }

    // Checked after the loop, so the clash is found whichever of the two was typed first.
    if (options.seed && ! options.seeds.empty())
        throw BadInput ("--seed and --seeds cannot be combined: --seeds N renders the one seed N");
    // There is one state path, and several renders would each have a state to put there.
    if (options.saveStatePath && options.batch())
        throw BadInput ("--save-state keeps the state of one render: it cannot be combined with --out-dir or --seeds");

    // With --out-dir every file name is an input, even when there are exactly two; without it the
    // two are INPUT and OUTPUT, in that order.
    if (options.outDir)
    {
        if (positional.empty())
            throw BadInput ("expected INPUT files to render into --out-dir (see --help)");
        options.inputs = positional;
    }
    else
    {
        if (formatGiven)
            throw BadInput ("--format names the files --out-dir writes: give OUTPUT a .wav or .flac name instead");
        // The third name is read only when there are more than two, so the index is in range: for
        // "a.wav b.wav c.wav" the message names c.wav, the first one too many.
        if (positional.size() != 2)
            throw BadInput (positional.size() < 2 ? "expected INPUT and OUTPUT files (see --help)"
                                                  : "too many files: expected only INPUT and OUTPUT, got '" + positional[2]
                                                        + "' (several inputs need --out-dir DIR)");
        options.inputs = { positional[0] };
        options.output = positional[1];
    }

    // Refused now rather than after the first render: FLAC holds whole numbers only.
    if (options.sampleFormat == SampleFormat::float32 && (options.outDir ? options.format == "flac" : endsWithFlac (options.output)))
        throw BadInput ("--bits 32f writes WAV only: FLAC holds 16 or 24 bits");
    // The paths are still plain text at this point; for a single render, renderCommand opens the
    // input and checks the output.
    return options;
}

// Each item is one seed or a range with both ends included, and the order typed is kept: "1-4,9"
// gives 1, 2, 3, 4, 9. Seed codes, which --seed takes, are not tried here.
std::vector<int> readSeedList (const std::string& text)
{
    // Builds the exception and leaves the throw to the caller, so each failure ends by quoting the
    // whole list.
    const auto refuse = [&text] (const std::string& why) { return BadInput ("--seeds " + why + ", got '" + text + "'"); };
    const auto seedOf = [&] (const std::string& item)
    {
        // The look at the first character comes last, once an item that is no number has been
        // turned down. It refuses a plus sign, so "+3" is not taken as 3.
        const auto n = readWholeNumber (item);
        if (! n || *n < 0 || *n > maxSeed || item.front() == '+')
            throw refuse ("expects seeds from 0 to " + std::to_string (maxSeed) + " as a list such as 1-16, 3,7,12 or 1-4,9");
        return (int) *n;
    };

    std::vector<int> seeds;
    std::set<int> seen;
    size_t start = 0;
    while (true)
    {
        const size_t comma = text.find (',', start);
        const auto item = text.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
        // The search starts at the second character so that a leading minus is not taken for a
        // range dash: "-3" goes to seedOf whole and is refused as below 0, while "1-16" splits
        // into 1 and 16. On an empty item the search simply finds nothing.
        const size_t dash = item.find ('-', 1);
        const int first = seedOf (dash == std::string::npos ? item : item.substr (0, dash));
        // A single seed is treated as a range of one, so the code below needs no separate case.
        const int last = dash == std::string::npos ? first : seedOf (item.substr (dash + 1));
        // Has to come before the count below, which relies on last being no smaller than first.
        if (last < first)
            throw refuse ("range " + item + " runs backwards");
        // Counts the range before adding it, so one that is too wide is refused without filling
        // the vector. For the 9 in "1-4,9" the sum is 4 + 0 + 1 = 5.
        if ((long long) seeds.size() + (last - first) + 1 > maxSeedRenders)
            throw refuse ("asks for more than " + std::to_string (maxSeedRenders) + " renders");
        for (int seed = first; seed <= last; ++seed)
        {
            // insert reports false for a seed already present, so "1-4,3" is refused at 3. Output
            // names are made from the seed, so a repeat would lead to two files of the same name.
            if (! seen.insert (seed).second)
                throw refuse ("names seed " + std::to_string (seed) + " twice");
            seeds.push_back (seed);
        }
        if (comma == std::string::npos)
            return seeds;
        start = comma + 1;
    }
}

// Returns three bits per stage, one for each main control, in stage order. Naming a control twice
// sets the same bit again and does no harm.
int readLockList (const std::string& text)
{
    int mask = 0;
    for (const auto& item : listItems ("--lock", text, "a list of main controls such as gpitch,wrate"))
    {
        // Adds the list of accepted controls to every refusal, whether the name is unknown or
        // belongs to some other parameter.
        const auto refuse = [&item] (const std::string& what)
        { return BadInput ("--lock takes only the stages' main controls (" + lockableIds() + "): " + what); };
        // A pointer, because the reference found inside the try block has to be usable after it.
        const params::Parameter* row = nullptr;
        try
        {
            row = &findParameter (item);
        }
        catch (const BadInput&)
        {
            // Replaces the lookup's own message with one that fits --lock.
            throw refuse ("no parameter '" + item + "'");
        }
        // The distance from main0 is 0, 1 or 2 for a main control and falls outside that for any
        // other role. Together with the owner test below, this needs the stages to come first
        // among the owners and the main roles to be adjacent.
        const int k = (int) row->role - (int) params::Role::main0;
        const int stage = (int) row->owner;
        if (stage >= params::numStages || k < 0 || k >= 3)
            throw refuse ("'" + std::string (row->id) + "' (" + row->name + ") is not one");
        // The third main control (k = 2) of stage 1 gets bit 3 * 1 + 2 = 5, which adds 32 to the
        // mask.
        mask |= 1 << (3 * stage + k);
    }
    return mask;
}

// Returns one bit per stage, unlike the three of the lock mask. Names must be given in full, in
// any case; the start of a name is not enough.
int readPinList (const std::string& text)
{
    int mask = 0;
    for (const auto& item : listItems ("--pin", text, "a list of stages such as frost,granule"))
    {
        // Walks the stages until a name matches; ending at numStages means none did, which is
        // tested before the value is used as a bit position.
        int stage = 0;
        while (stage < params::numStages && ! juce::String (params::ownerName (params::stageOwner (stage))).equalsIgnoreCase (juce::String (item)))
            ++stage;
        if (stage == params::numStages)
            throw BadInput ("--pin takes stage names (" + stageNames() + "), got '" + item + "'");
        // Stage 5 adds 1 << 5 = 32; a stage named twice changes nothing.
        mask |= 1 << stage;
    }
    return mask;
}

// The default seed and tail are passed in because they come from the processor, which this code
// does not have.
std::string helpText (int defaultSeed, double defaultTailSeconds)
{
    std::ostringstream text;
    // Neighbouring string literals join into one, and the chain breaks only where a value is
    // inserted. The limit on --seeds follows its constant, but the seed range 0..65535 and the
    // block size of 512 are typed into the text and must be changed by hand along with the code.
    text << "Usage: molvane-render INPUT OUTPUT [options]\n"
            "  or:  molvane-render INPUT... --out-dir DIR [options]\n"
            "  or:  molvane-render --list-presets | --list-params [options]\n"
            "  or:  molvane-render --save-preset NAME [options]\n"
            "\n"
            "Runs INPUT (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo; 8 to 768 kHz) through Molvane Tindrel at\n"
            "its own sample rate and writes OUTPUT as WAV or FLAC, chosen by its extension, with the effect's tail.\n"
            "\n"
            "  --preset NAME|INDEX  start from a factory preset (see --list-presets), by number or by its name\n"
            "                       in any case or the start of it: --preset rabid is Rabid Vandal; then from\n"
            "                       a user preset by its name the same way (a factory preset of the same name\n"
            "                       wins, with a note). A user preset keeps its own seed, locks, pins and focus\n"
            "  --preset FILE        start from a user preset file (a path ending in .molvanepreset, or one with a /\n"
            "                       that no user preset is named)\n"
            "  --state FILE         start from a state saved by the plug-in or by the standalone's\n"
            "                       \"Save current state...\"\n"
            "  --set ID=VALUE, --set NAME=VALUE\n"
            "                       set a parameter (repeatable), named by its ID or its name in any case:\n"
            "                       --set gpitch=+7st or --set \"Granule Pitch=+7 st\". VALUE is a plain value in\n"
            "                       its range, a choice by name (1/8, 2 bars), a switch by On/Off, yes/no,\n"
            "                       true/false or 1/0, or a value with the unit the control shows: -6 dB, 2hz,\n"
            "                       20 kHz or 20000 Hz, 129 ms or 0.129 s, +7 st, 60%, 0.2x, 8 bit (see\n"
            "                       --list-params). A number without a unit is always the plain value:\n"
            "                       mix=0.6 is 60 %, and mix=60 is refused with a hint. A value between two of\n"
            "                       the control's steps is refused with the two steps.\n"
            "  --seed N|CODE        Squirrel seed, 0..65535, or its code as the editor shows it ("
         << params::seedCode (defaultSeed) << " is "
         << defaultSeed << ")\n"
            "  --seeds LIST         one render per seed, e.g. 1-16, 3,7,12 or 1-4,9 (0..65535, at most "
         << maxSeedRenders << "),\n"
            "                       each the same as with --seed N and named after it: take.wav gives take-seed7.wav\n"
            "  --lock ID,...        keep the Squirrel off these main controls (by ID or name as --set takes\n"
            "                       them; the three main controls of each stage only, see --list-params)\n"
            "  --pin STAGE,...      keep these stages (Granule, Whirl, Crush, Fuzz, Stutter, Frost; any case) in\n"
            "                       their places and mute states: the Squirrel never moves, mutes or unmutes them\n"
            "  --focus              the Squirrel picks only stages that are switched on and not pinned\n"
            "  --tempo BPM          play as a running host at this tempo, from beat 0, so synced hops,\n"
            "                       beats and stutters follow it; without it the effect runs free at 120 BPM\n"
            "  --block N            samples per processing block (default 512)\n"
            "  --tail SECONDS       silence rendered after the input (default "
         << showNumber (defaultTailSeconds) << ")\n"
            "  --bits 16|24|32f     sample format (default 24); 32f is 32-bit float, WAV only\n"
            "  --channels 1|2       mono or stereo output (default: as the input); a mono input feeds both\n"
            "                       sides of the effect, which runs in stereo; a stereo input is mixed down\n"
            "                       to mono (the average of its sides) and rendered as a mono file would be\n"
            "  --out-dir DIR        render every INPUT with the same settings into DIR, made if its parent\n"
            "                       exists; each output is named after its input: in/drums.aiff gives DIR/drums.wav\n"
            "  --format wav|flac    what --out-dir writes (default wav)\n"
            "  --save-state FILE    after the render, write the effect's state as a host would save it\n"
            "                       (one render only: not with --out-dir or --seeds)\n"
            "  --save-preset NAME   keep the sound the other options set up (state, preset, sets, seed, locks,\n"
            "                       pins, focus) as a user preset NAME, with or without a render; user presets\n"
            "                       live in $XDG_DATA_HOME/Molvane Tindrel/Presets (~/.local/share/... without it)\n"
            "  --force              let --save-preset replace a user preset of the same name\n"
            "  --list-presets       print the factory presets, then the user presets with their files, and exit\n"
            "  --list-params        print every parameter's ID, name, range, default and current value\n"
            "                       (after --state, --preset, --set and --seed) and exit\n"
            "  --version            print the version and exit\n"
            "  -h, --help           print this help and exit\n"
            "\n"
            "Options apply in this order: state, preset, sets, seed; a morph given with --set then moves\n"
            "the parameters between the scenes once. --lock, --pin and --focus add to the locks, pins and focus\n"
            "a --state holds (a preset leaves them as they are). Locks and pins keep the rest of the seed's take.\n"
            "The same input, options and seed give the same output, bit for bit. Without --seed or\n"
            "--set sqseed=..., the seed is the one in --state, or else "
         << defaultSeed << " (the parameter's default); after\n"
            "--preset it is always " << defaultSeed << ", replacing the random seed a preset draws.\n"
            "With --out-dir or --seeds every output gets one line on standard output, \"IN -> OUT: length,\n"
            "rate, channels, bits\" or \"IN: failed: why\"; a failed one leaves no file, the others are still written.\n"
            "\n"
            "Exit status: 0 done, 2 bad input or options (nothing written), 1 the render failed. With several\n"
            "outputs: 1 if any render failed, else 2 if any input was refused.\n";
    return text.str();
}
std::string versionText()
{
    // The std::string comes first so that + joins text; two plain literals cannot be added. The
    // line break is part of the result, as run prints it unchanged.
    return std::string ("molvane-render ") + JucePlugin_VersionString + "\n";
}
} // namespace molvane::render
