/*
 * Layers the command line's choices onto one processor, and looks up, lists, checks and saves the
 * presets and states involved. Later layers override or add to earlier ones, so the order of the
 * steps in configureProcessor decides the sound. Preset names are sought among the processor's
 * programs and in the default user preset folder, which is opened anew for each lookup. Mistakes
 * in the input raise BadInput, while failed writes raise RenderFailure.
 */
#include "ProcessorSetup.h"

#include "AudioFiles.h"
#include "Errors.h"
#include "Names.h"
#include "ParameterValues.h"

#include "core/StateText.h"
#include "core/UserPresets.h"
#include "parameters/NumberText.h"

namespace molvane::render
{
namespace
{
namespace presets = molvane::presets;

// The processor quietly ignores a block it cannot use, so a wrong file would render with
// default settings; it is refused here instead.
void loadState (MolvaneTindrelAudioProcessor& processor, const std::string& path)
{
    // Asked first because it can say why the path is no good; the load below only reports that it
    // failed.
    if (const auto why = whyNotAFile (path); ! why.empty())
        throw BadInput ("cannot read state file '" + path + "': " + why);
    juce::MemoryBlock data;
    if (! fileFromArgument (path).loadFileAsData (data))
        throw BadInput ("cannot read state file '" + path + "'");

    // The parsed form serves only for this check of the outer tag, which ignores case. The
    // processor is then given the original bytes and reads them itself.
    const auto xml = molvane::state::parse (data.getData(), (int) data.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.parameters().state.getType().toString()))
        throw BadInput ("'" + path + "' is not a saved Molvane Tindrel state (no "
                        + processor.parameters().state.getType().toString().toStdString() + " block)");

    processor.setStateInformation (data.getData(), (int) data.getSize());
}

bool isPresetPath (const std::string& wanted)
{
    // A slash anywhere or the preset extension at the end makes it a path; a bare word such as
    // "rabid" is a name.
    return wanted.find ('/') != std::string::npos || juce::String (wanted).endsWithIgnoreCase (presets::fileExtension);
}

presets::UserPreset readUserPreset (const juce::File& file)
{
    auto read = presets::readFile (file);
    if (! read.preset)
        throw BadInput (read.result.message.toStdString());
    // The explicit move is needed because the preset is a part of a local, which a plain return
    // would copy.
    return std::move (*read.preset);
}

// The factory preset or the user preset meant. By number, by name in any case, or by the start
// of one name ("rabid" is Rabid Vandal); factory presets first, and a whole name before the
// start of one. A path reads that file.
struct PresetChoice
{
    // -1 means no factory preset. With user empty as well, no preset was asked for, and the seed
    // step in configureProcessor relies on telling these cases apart.
    int factory = -1;
    std::optional<presets::UserPreset> user;
};

PresetChoice choosePreset (MolvaneTindrelAudioProcessor& processor, const std::string& wanted)
{
    // A name may hold a slash too: a path without the extension is a file only when no user
    // preset has that name.
    if (isPresetPath (wanted))
    {
        if (! juce::String (wanted).endsWithIgnoreCase (presets::fileExtension))
            if (const auto named = presets::Library (presets::Library::defaultFolder()).find (juce::String (wanted)))
                return { -1, readUserPreset (named->file) };
        return { -1, readUserPreset (fileFromArgument (wanted)) };
    }

    const int count = processor.getNumPrograms();
    // Text that reads as a whole number is never tried as a name. With 20 programs, 0 to 19 are
    // taken and 20 is refused, so a user preset called "12" needs its path.
    if (const auto index = params::readWholeNumber (wanted))
    {
        if (*index >= 0 && *index < count)
            return { (int) *index, std::nullopt };
        throw BadInput ("unknown preset " + wanted + ": presets are numbered 0 to " + std::to_string (count - 1)
                        + " (see --list-presets)");
    }

    const juce::String typed (wanted);
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (processor.getProgramName (i));
    // userNames follows the order of entries, so an index matched in one is used in the other.
    const auto entries = presets::Library (presets::Library::defaultFolder()).list();
    juce::StringArray userNames;
    for (const auto& e : entries)
        userNames.add (e.name);

    if (const auto whole = matchName (typed, names, false); whole.index >= 0)
        return { whole.index, std::nullopt };
    // The exact spelling goes before the match in any case, so that user presets differing only in
    // case can each be chosen.
    for (const auto& e : entries)
        if (e.name == typed)
            return { -1, readUserPreset (e.file) };
    if (const auto whole = matchName (typed, userNames, false); whole.index >= 0)
        return { -1, readUserPreset (entries[(size_t) whole.index].file) };

    // Now the start of a name is enough. The factory list is settled first: a start shared by
    // several factory names is refused even if just one user preset begins with it.
    for (const auto* list : { &names, &userNames })
    {
        const auto match = matchName (typed, *list, true);
        if (match.index >= 0)
            return list == &names ? PresetChoice { match.index, std::nullopt } : PresetChoice { -1, readUserPreset (entries[(size_t) match.index].file) };
        if (! match.several.isEmpty())
            throw BadInput ("preset '" + wanted + "' could be any of " + match.several.joinIntoString (", ").toStdString()
                            + " (see --list-presets)");
    }

    names.addArray (userNames);
    auto nearest = nearestNames (typed, names);
    for (auto& name : nearest)
        name = name.quoted ('\'');
    throw BadInput ("unknown preset '" + wanted + "' (" + suggestion (nearest) + "see --list-presets)");
}

// Takes an ID from a table row or a constant. Text typed by the user goes through findParameter
// first, which throws for an unknown name.
juce::RangedAudioParameter& parameterById (MolvaneTindrelAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters().getParameter (id);
    jassert (p != nullptr); // every row of the table is a parameter of the processor
    return *p;
}
} // namespace

void configureProcessor (MolvaneTindrelAudioProcessor& processor, const Options& options)
{
    if (options.statePath)
        loadState (processor, *options.statePath);

    PresetChoice preset;
    if (options.preset)
    {
        preset = choosePreset (processor, *options.preset);
        if (preset.user)
            presets::apply (processor, *preset.user);
        else
            processor.setCurrentProgram (preset.factory);
    }

    // The command line's taming adds to the state's.
    if (options.lockMask != 0 || options.pinMask != 0 || options.focus)
    {
        auto& session = processor.sessionModel();
        // Held from reading the taming to writing it back, so that a change made under the same
        // lock cannot fall in between and be lost.
        const Session::ScopedLock locked (session.lock());
        auto taming = session.taming();
        // Bits are only added: a state that locks with mask 1 and an option with mask 4 give 5.
        // The command line cannot release a lock, a pin or the focus that the state holds.
        taming.lockMask |= options.lockMask;
        taming.pinMask |= options.pinMask;
        taming.focus = taming.focus || options.focus;
        session.setTaming (taming);
    }

    bool seedSet = false, morphSet = false;
    for (const auto& [name, value] : options.sets)
    {
        const auto& row = findParameter (name);
        auto& p = parameterById (processor, row.id);
        // The reader gives a plain value and the parameter takes 0 to 1, hence the conversion.
        // Sets run in command-line order, so the last one for a parameter wins. A bad value throws
        // with the earlier sets already applied.
        p.setValueNotifyingHost (p.convertTo0to1 (readParameterValue (row, value)));
        seedSet = seedSet || std::string_view (row.id) == IDs::sqseed;
        morphSet = morphSet || std::string_view (row.id) == IDs::morph;
    }

    // Without a message loop the morph timer never runs: the scenes are applied here, once,
    // as the timer would after the control moved.
    if (morphSet)
        processor.applyMorph();

    // A factory preset draws a random seed; it is replaced so that every run renders the same.
    // A user preset keeps its own.
    auto& seed = parameterById (processor, IDs::sqseed);
    // The seed option wins over a set of the seed, which wins over the default. A factory preset
    // alone gives the default; with the seed set to 7 it keeps 7; with a seed option of 9 as well
    // it gets 9. A state without a preset keeps the seed it brought.
    if (options.seed)
        seed.setValueNotifyingHost (seed.convertTo0to1 ((float) *options.seed));
    else if (preset.factory >= 0 && ! seedSet)
        seed.setValueNotifyingHost (seed.getDefaultValue());
}

int defaultSeed (MolvaneTindrelAudioProcessor& processor)
{
    auto& seed = parameterById (processor, IDs::sqseed);
    return (int) seed.convertFrom0to1 (seed.getDefaultValue());
}

std::string presetList (MolvaneTindrelAudioProcessor& processor)
{
    std::string list = "Factory presets:\n";
    // A blank before one-digit numbers lines them up with two-digit ones.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        list += (i < 10 ? " " : "") + std::to_string (i) + "  " + processor.getProgramName (i).toStdString() + "\n";

    const presets::Library library (presets::Library::defaultFolder());
    list += "\nUser presets (" + library.folder().getFullPathName().toStdString() + "):\n";
    const auto entries = library.list();
    if (entries.empty())
        list += "    none\n";
    for (const auto& e : entries)
        list += "    " + e.name.toStdString() + "  " + e.file.getFullPathName().toStdString() + "\n";
    return list;
}

std::string presetClashNote (MolvaneTindrelAudioProcessor& processor, const Options& options)
{
    if (! options.preset || isPresetPath (*options.preset))
        return {};
    const juce::String typed (*options.preset);
    juce::StringArray names;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        names.add (processor.getProgramName (i));
    // Only whole names count here, as in the step of choosePreset where a factory preset hides a
    // user preset of the same name. The start of a name gives no note.
    if (matchName (typed, names, false).index < 0)
        return {};
    for (const auto& e : presets::Library (presets::Library::defaultFolder()).list())
        if (e.name.equalsIgnoreCase (typed))
            return "the factory preset '" + typed.toStdString() + "' is used; the user preset of that name is in '"
                   + e.file.getFullPathName().toStdString() + "' (give its path to --preset to use it)";
    return {};
}

void checkPresetName (const Options& options)
{
    if (! options.savePreset || options.force)
        return;
    const presets::Library library (presets::Library::defaultFolder());
    // The name is compared in its cleaned form, not as typed, and the comparison minds case.
    const auto name = presets::cleanName (juce::String (*options.savePreset));
    for (const auto& e : library.list())
        if (e.name == name)
            throw BadInput ("a user preset named '" + name.toStdString() + "' already exists in '"
                            + e.file.getFullPathName().toStdString() + "' (--force replaces it)");
}

// The options must hold a preset name: it is read here without a check.
std::string saveUserPreset (MolvaneTindrelAudioProcessor& processor, const Options& options)
{
    presets::Library library (presets::Library::defaultFolder());
    const auto saved = library.save (processor, juce::String (*options.savePreset), options.force);
    // The library can still report a taken name after checkPresetName has passed, for instance
    // when the preset appeared during the render. Both outcomes here are answered by choosing
    // another name or forcing, so they count as bad input; other failures are the write's.
    if (saved.outcome == presets::Outcome::refused || saved.outcome == presets::Outcome::exists)
        throw BadInput ("cannot save preset: " + saved.message.toStdString());
    if (! saved.ok())
        throw RenderFailure ("cannot save preset: " + saved.message.toStdString());
    return saved.file.getFullPathName().toStdString();
}

void checkStatePath (const std::string& path)
{
    checkReplaceable (path, "state file");
    if (! fileFromArgument (path).getParentDirectory().isDirectory())
        throw BadInput ("cannot write state file '" + path + "': no such folder");
}

void writeState (MolvaneTindrelAudioProcessor& processor, ReplacingFile& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (! file.write (state.getData(), state.getSize()))
        throw RenderFailure (file.failureText());
    // Finishing flushes, syncs and closes the temporary file, and throws if one of these fails.
    // The target itself stays untouched until the caller commits.
    file.finish();
}

RenderSettings renderSettings (const MolvaneTindrelAudioProcessor& processor, const Options& options)
{
    RenderSettings settings;
    settings.blockSize = options.blockSize;
    // Only a missing option falls back to the effect's own tail; an explicit 0 is kept and renders
    // none.
    settings.tailSeconds = options.tailSeconds.value_or (processor.getTailLengthSeconds());
    settings.tempo = options.tempo;
    // 0 stands for the channel count of the input, which renderedChannels resolves.
    settings.numChannels = options.channels.value_or (0);
    return settings;
}
} // namespace molvane::render
