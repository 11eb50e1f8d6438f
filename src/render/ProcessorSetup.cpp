#include "ProcessorSetup.h"

#include "AudioFiles.h"
#include "Errors.h"
#include "Names.h"
#include "ParameterValues.h"

#include "core/StateText.h"
#include "parameters/NumberText.h"

namespace molvane::render
{
namespace
{
// The processor quietly ignores a block it cannot use, so a wrong file would render with
// default settings; it is refused here instead.
void loadState (MolvaneTindrelAudioProcessor& processor, const std::string& path)
{
    if (const auto why = whyNotAFile (path); ! why.empty())
        throw BadInput ("cannot read state file '" + path + "': " + why);
    juce::MemoryBlock data;
    if (! fileFromArgument (path).loadFileAsData (data))
        throw BadInput ("cannot read state file '" + path + "'");

    const auto xml = molvane::state::parse (data.getData(), (int) data.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.parameters().state.getType().toString()))
        throw BadInput ("'" + path + "' is not a saved Molvane Tindrel state (no "
                        + processor.parameters().state.getType().toString().toStdString() + " block)");

    processor.setStateInformation (data.getData(), (int) data.getSize());
}

// By number, by name in any case, or by the start of one name: "rabid" is Rabid Vandal.
int findPreset (MolvaneTindrelAudioProcessor& processor, const std::string& wanted)
{
    const int count = processor.getNumPrograms();
    if (const auto index = params::readWholeNumber (wanted))
    {
        if (*index >= 0 && *index < count)
            return (int) *index;
        throw BadInput ("unknown preset " + wanted + ": presets are numbered 0 to " + std::to_string (count - 1)
                        + " (see --list-presets)");
    }

    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (processor.getProgramName (i));
    const auto match = matchName (juce::String (wanted), names, true);
    if (match.index >= 0)
        return match.index;
    if (! match.several.isEmpty())
        throw BadInput ("preset '" + wanted + "' could be any of " + match.several.joinIntoString (", ").toStdString()
                        + " (see --list-presets)");

    auto nearest = nearestNames (juce::String (wanted), names);
    for (auto& name : nearest)
        name = name.quoted ('\'');
    throw BadInput ("unknown preset '" + wanted + "' (" + suggestion (nearest) + "see --list-presets)");
}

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

    if (options.preset)
        processor.setCurrentProgram (findPreset (processor, *options.preset));

    // The command line's taming adds to the state's.
    if (options.lockMask != 0 || options.pinMask != 0 || options.focus)
    {
        auto& session = processor.sessionModel();
        const Session::ScopedLock locked (session.lock());
        auto taming = session.taming();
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
        p.setValueNotifyingHost (p.convertTo0to1 (readParameterValue (row, value)));
        seedSet = seedSet || std::string_view (row.id) == IDs::sqseed;
        morphSet = morphSet || std::string_view (row.id) == IDs::morph;
    }

    // Without a message loop the morph timer never runs: the scenes are applied here, once,
    // as the timer would after the control moved.
    if (morphSet)
        processor.applyMorph();

    // A preset draws a random seed; it is replaced so that every run renders the same.
    auto& seed = parameterById (processor, IDs::sqseed);
    if (options.seed)
        seed.setValueNotifyingHost (seed.convertTo0to1 ((float) *options.seed));
    else if (options.preset && ! seedSet)
        seed.setValueNotifyingHost (seed.getDefaultValue());
}

int defaultSeed (MolvaneTindrelAudioProcessor& processor)
{
    auto& seed = parameterById (processor, IDs::sqseed);
    return (int) seed.convertFrom0to1 (seed.getDefaultValue());
}

std::string presetList (MolvaneTindrelAudioProcessor& processor)
{
    std::string list;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        list += (i < 10 ? " " : "") + std::to_string (i) + "  " + processor.getProgramName (i).toStdString() + "\n";
    return list;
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
    file.finish();
}

RenderSettings renderSettings (const MolvaneTindrelAudioProcessor& processor, const Options& options)
{
    RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds.value_or (processor.getTailLengthSeconds());
    settings.tempo = options.tempo;
    settings.numChannels = options.channels.value_or (0);
    return settings;
}
} // namespace molvane::render
