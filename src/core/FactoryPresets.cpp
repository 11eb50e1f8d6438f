// Twelve factory presets, offered as programs. A preset returns everything but the levels,
// the mix, the limiter and the morph to its default, applies its own values, and draws a new seed.
// Each write is a complete change gesture, whether the editor's preset box or the host chose the
// preset: a host records the user's choice, and is never sent a value outside a begin/end pair.

#include "ParameterGesture.h"
#include "PluginProcessor.h"

namespace
{
// One program. values may be sparse: setCurrentProgram first puts every parameter outside the keep
// list at its default, so an ID missing here ends at that default, not at whatever the user had
// before.
struct Preset
{
    const char* name;
    // Values are in the parameter's own range, not 0..1: { "gdiv", 3 } means 3 and is normalised
    // only when the preset is applied. IDs here are plain strings, unlike those in IDs::, so the
    // compiler does not check them against the parameter table.
    std::vector<std::pair<const char*, float>> values; // parameter ID, plain value
};

// The position in this list is the program number: 0 is "Init - Clean Slate", whose empty list
// leaves the defaults, and 11 is "Rodent Rave". Inserting or reordering entries changes which
// preset an index selects; appending keeps the existing numbers.
const std::vector<Preset> kPresets {
    { "Init - Clean Slate", {} },
    { "Loop Chopper",
      { { "gon", 1 }, { "gsync", 1 }, { "gdiv", 3 }, { "gscan", 0.55f }, { "gmix", 1 }, { "won", 0 }, { "fon", 0 },
        { "con", 1 }, { "cbits", 0.357f }, { "crate", 0.8f }, { "cdrift", 0.25f }, { "cmix", 0.6f },
        { "sqon", 1 }, { "sqsync", 1 }, { "sqdiv", 3 }, { "sqrabid", 0.3f } } },
    { "Half-Time Ghost",
      { { "gon", 1 }, { "gsync", 1 }, { "gdiv", 7 }, { "gpitch", 0 }, { "gmix", 0.75f }, { "won", 1 }, { "wsync", 1 },
        { "wdiv", 5 }, { "wdepth", 0.35f }, { "wfb", 0.3f }, { "wmix", 0.4f }, { "con", 0 }, { "fon", 0 },
        { "sqon", 1 }, { "sqsync", 1 }, { "sqdiv", 4 }, { "sqrabid", 0.2f } } },
    { "Soundscape Drifter",
      { { "gon", 1 }, { "gsize", 0.65f }, { "gscan", 0.45f }, { "gmix", 0.6f }, { "won", 1 }, { "wrate", 0.3f },
        { "wdepth", 0.5f }, { "wfb", 0.45f }, { "wmix", 0.5f }, { "con", 0 }, { "fon", 1 }, { "fdrive", 0.3f },
        { "foct", 0.15f }, { "ftone", 0.5f }, { "fmix", 0.35f }, { "sqon", 1 }, { "sqpace", 0.15f }, { "sqrabid", 0.45f } } },
    { "Tape Wobble",
      { { "gon", 0 }, { "won", 1 }, { "wrate", 0.28f }, { "wdepth", 0.12f }, { "wfb", 0.1f }, { "wmix", 0.55f },
        { "con", 1 }, { "cbits", 0.071f }, { "crate", 0.9f }, { "cdrift", 0.5f }, { "cmix", 0.5f }, { "fon", 1 },
        { "fdrive", 0.2f }, { "foct", 0 }, { "ftone", 0.45f }, { "fmix", 0.35f }, { "sqon", 1 }, { "sqpace", 0.3f },
        { "sqrabid", 0.12f } } },
    { "Rabid Vandal",
      { { "gon", 1 }, { "gsync", 1 }, { "gdiv", 1 }, { "gscan", 0.7f }, { "gpitch", 0.75f }, { "gmix", 1 }, { "won", 1 },
        { "wsync", 1 }, { "wdiv", 2 }, { "wdepth", 0.8f }, { "wfb", 0.6f }, { "wmix", 0.8f }, { "con", 1 },
        { "cbits", 0.714f }, { "crate", 0.5f }, { "cdrift", 0.6f }, { "cmix", 0.9f }, { "fon", 1 }, { "fdrive", 0.75f },
        { "foct", 0.5f }, { "ftone", 0.7f }, { "fmix", 0.9f }, { "sqon", 1 }, { "sqsync", 1 }, { "sqdiv", 1 },
        { "sqrabid", 0.85f } } },
    { "Glitch Market",
      { { "gon", 0 }, { "won", 0 }, { "fon", 0 }, { "fron", 0 }, { "ston", 1 }, { "stlen", 0.5f }, { "stchance", 0.6f },
        { "stdecay", 0.65f }, { "stmix", 1 }, { "con", 1 }, { "cbits", 0.571f }, { "crate", 0.7f }, { "cdrift", 0.3f },
        { "cmix", 0.55f }, { "sqon", 1 }, { "sqsync", 1 }, { "sqdiv", 2 }, { "sqrabid", 0.45f } } },
    { "Frozen Cathedral",
      { { "gon", 0 }, { "con", 0 }, { "fon", 0 }, { "ston", 0 }, { "fron", 1 }, { "frfrz", 0.8f }, { "frsmr", 0.7f },
        { "frshn", 0.6f }, { "frmix", 0.55f }, { "won", 1 }, { "wsync", 1 }, { "wdiv", 6 }, { "wdepth", 0.3f },
        { "wfb", 0.35f }, { "wmix", 0.35f }, { "sqon", 1 }, { "sqpace", 0.12f }, { "sqrabid", 0.25f } } },
    { "Broken Tape",
      { { "gon", 1 }, { "gsize", 0.28f }, { "gscan", 0.42f }, { "gpitch", 0.47f }, { "gmix", 0.6f }, { "won", 1 },
        { "wrate", 0.25f }, { "wdepth", 0.14f }, { "wfb", 0.12f }, { "wmix", 0.5f }, { "con", 0 }, { "ston", 0 },
        { "fron", 0 }, { "fon", 1 }, { "fdrive", 0.28f }, { "foct", 0 }, { "ftone", 0.4f }, { "fmix", 0.3f },
        { "sqon", 1 }, { "sqpace", 0.35f }, { "sqrabid", 0.18f } } },
    { "Winter Radio",
      { { "gon", 0 }, { "won", 0 }, { "ston", 0 }, { "con", 1 }, { "cbits", 0.357f }, { "crate", 0.55f },
        { "cdrift", 0.4f }, { "cmix", 0.7f }, { "fon", 1 }, { "fdrive", 0.5f }, { "foct", 0.1f }, { "ftone", 0.3f },
        { "fmix", 0.5f }, { "fron", 1 }, { "frfrz", 0 }, { "frsmr", 0.45f }, { "frshn", 0.2f }, { "frmix", 0.3f },
        { "sqon", 1 }, { "sqpace", 0.3f }, { "sqrabid", 0.35f } } },
    { "Octave Shrine",
      { { "gon", 0 }, { "con", 0 }, { "ston", 0 }, { "fon", 1 }, { "fdrive", 0.45f }, { "foct", 0.8f },
        { "ftone", 0.55f }, { "fmix", 0.65f }, { "fron", 1 }, { "frfrz", 0 }, { "frsmr", 0.6f }, { "frshn", 0.75f },
        { "frmix", 0.4f }, { "won", 1 }, { "wsync", 1 }, { "wdiv", 5 }, { "wdepth", 0.35f }, { "wfb", 0.3f },
        { "wmix", 0.35f }, { "sqon", 1 }, { "sqpace", 0.2f }, { "sqrabid", 0.3f } } },
    { "Rodent Rave",
      { { "gon", 1 }, { "gsync", 1 }, { "gdiv", 3 }, { "gscan", 0.6f }, { "gmix", 0.8f }, { "won", 1 }, { "wsync", 1 },
        { "wdiv", 3 }, { "wdepth", 0.6f }, { "wfb", 0.5f }, { "wmix", 0.6f }, { "con", 1 }, { "cbits", 0.5f },
        { "crate", 0.6f }, { "cdrift", 0.4f }, { "cmix", 0.6f }, { "fon", 1 }, { "fdrive", 0.55f }, { "foct", 0.3f },
        { "ftone", 0.6f }, { "fmix", 0.5f }, { "ston", 1 }, { "stlen", 0.25f }, { "stchance", 0.75f },
        { "stdecay", 0.7f }, { "stmix", 1 }, { "fron", 0 }, { "sqon", 1 }, { "sqsync", 1 }, { "sqdiv", 1 },
        { "sqrabid", 0.7f } } },
};

} // namespace

// The count comes from the list itself, so a new entry is offered without another edit.
int MolvaneTindrelAudioProcessor::getNumPrograms()
{
    return (int) kPresets.size();
}

const juce::String MolvaneTindrelAudioProcessor::getProgramName (int index)
{
    // The cast covers both ends with one comparison: -1 becomes a huge unsigned number and fails
    // it just as 12 does, and either gives an empty name.
    return (size_t) index < kPresets.size() ? kPresets[(size_t) index].name : juce::String();
}

// The order matters: defaults first, then the preset's values, then the seed, since each step may
// overwrite the one before. The session lock is held to the end, so parameter listeners called
// synchronously by these writes run under it.
void MolvaneTindrelAudioProcessor::setCurrentProgram (int index)
{
    // An index outside the list, negative ones included, returns before the lock is taken and
    // before anything is written.
    if ((size_t) index >= kPresets.size())
        return;
    // A host may change the program from its own thread: never in the middle of a morph tick,
    // a scene store or a state load.
    const Session::ScopedLock locked (session.lock());
    session.setProgram (index);
    // The preset as it comes: not edited, no scene recalled on top of it.
    session.setModified (false);
    // Scenes are numbered from 0, so -1 matches none of them.
    session.setActiveScene (-1);

    // The list is a function-local static built once from the table's global rows, so holding a
    // reference to it is enough.
    const auto& keep = IDs::presetKeepList();
    auto kept = [&keep] (const juce::String& id)
    {
        // juce::String compares the text with the C string, not the pointers, so equal IDs match
        // wherever they are stored.
        return std::any_of (keep.begin(), keep.end(), [&id] (const char* k) { return id == k; });
    };

    // The cast gives access to the parameter ID. getDefaultValue is already normalised and is sent
    // without conversion.
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ! kept (ranged->getParameterID()))
            setAsOneGesture (*ranged, ranged->getDefaultValue());

    // With index 3, "gsize" goes to 0.65 while "gsync", not listed, stays at the default written
    // above. An ID the tree does not know yields null and is skipped.
    for (const auto& [id, plain] : kPresets[(size_t) index].values)
        if (auto* p = parameterTree.getParameter (id))
            setAsOneGesture (*p, p->convertTo0to1 (plain));

    // Written last so that no default or preset value replaces it. The next processed block hands
    // the new seed to the Squirrel through applySeedIfChanged.
    if (auto* seed = parameterTree.getParameter (IDs::sqseed))
    {
        // nextFloat returns 0 up to but not including 1, which already serves as a normalised
        // value; the parameter maps it to its own range.
        juce::Random fresh;
        fresh.setSeedRandomly();
        setAsOneGesture (*seed, fresh.nextFloat());
    }
}
