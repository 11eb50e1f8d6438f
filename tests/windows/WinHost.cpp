// A Windows host for the Windows VST3, built with JUCE's own VST3 hosting, as a Windows DAW
// would find and load it, and run under Wine:
// - a scan of the plug-in folders finds the plug-in in its bundle, which holds one effect, stereo in and out, with the plug-in's parameters (the wrapper's
//   Bypass and Program aside), all named and distinct, the six stage switches among them;
// - every factory preset can be chosen, and has a name of its own;
// - with every stage on and the input driven far past full scale, the output stays finite,
//   under the limiter's ceiling, and is not silent;
// - a saved state, restored into a fresh instance, gives back the same state and the same
//   parameter values, exactly; a state with one value changed does not compare equal.
//
// Usage: molvane-winhost FOLDERS PARAMETERS PROGRAMS CEILING
//   FOLDERS are searched as a host searches its VST3 folders (';' between them), or "default"
//   for the folders Windows hosts search; the other three are what the plug-in must show.

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostTransport.h"

#include <cmath>
#include <iostream>
#include <set>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

int failures = 0;

void fail (const std::string& what)
{
    ++failures;
    std::cout << "FAIL: " << what << std::endl;
}

void check (bool ok, const std::string& what)
{
    if (! ok)
        fail (what);
}

// The parameters the VST3 wrapper adds of its own to every JUCE plug-in.
bool isWrapperParameter (const juce::String& name)
{
    return name == "Bypass" || name == "Program";
}

juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> create (juce::VST3PluginFormat& format, const juce::PluginDescription& type)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (type, sampleRate, blockSize, error);
    if (instance == nullptr)
        fail ("cannot create the plug-in: " + error.toStdString());
    return instance;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}

// The plug-in's parameters: counted, named, distinct, the six stage switches among them.
void checkParameters (juce::AudioPluginInstance& instance, int expected)
{
    std::set<juce::String> names;
    int wrapper = 0;
    for (auto* p : instance.getParameters())
    {
        const auto name = p->getName (100);
        if (isWrapperParameter (name))
        {
            ++wrapper;
            continue;
        }
        check (name.isNotEmpty(), "a parameter without a name");
        check (names.insert (name).second, "two parameters named \"" + name.toStdString() + "\"");
    }
    std::cout << "parameters: " << names.size() << " of the plug-in, " << wrapper << " of the VST3 wrapper" << std::endl;
    check ((int) names.size() == expected, "expected " + std::to_string (expected) + " parameters, the host sees "
                                               + std::to_string (names.size()));
    for (const char* name : { "Granule On", "Whirl On", "Crush On", "Fuzz On", "Stutter On", "Frost On", "Limiter" })
        check (names.count (name) == 1, std::string ("no parameter named \"") + name + "\"");
}

// The factory presets: counted, named, distinct, and each one chosen reads back as chosen.
void checkPrograms (juce::AudioPluginInstance& instance, int expected)
{
    const int count = instance.getNumPrograms();
    std::set<juce::String> names;
    for (int i = 0; i < count; ++i)
    {
        const auto name = instance.getProgramName (i);
        check (name.isNotEmpty(), "program " + std::to_string (i) + " has no name");
        check (names.insert (name).second, "two programs named \"" + name.toStdString() + "\"");
        instance.setCurrentProgram (i);
        check (instance.getCurrentProgram() == i, "program " + std::to_string (i) + " chosen, the host reads "
                                                      + std::to_string (instance.getCurrentProgram()));
    }
    std::cout << "programs: " << count;
    if (count > 0)
        std::cout << " (\"" << instance.getProgramName (0) << "\" .. \"" << instance.getProgramName (count - 1) << "\")";
    std::cout << std::endl;
    check (count == expected, "expected " + std::to_string (expected) + " programs, the host sees " + std::to_string (count));
    instance.setCurrentProgram (0);
}

// Every stage on, the input 24 dB up on a signal at full scale: the limiter must hold the ceiling.
void checkAudio (juce::AudioPluginInstance& instance, float ceiling)
{
    HostTransport transport { sampleRate };
    instance.setPlayHead (&transport);
    instance.prepareToPlay (sampleRate, blockSize);

    for (const char* name : { "Granule On", "Whirl On", "Crush On", "Fuzz On", "Stutter On", "Frost On", "Limiter" })
        if (auto* p = byName (instance, name))
            p->setValue (1.0f);
    if (auto* input = byName (instance, "Input"))
        input->setValue (1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    double phase = 0.0;
    float peak = 0.0f;
    int notFinite = 0;
    constexpr int blocks = 800; // about 8.5 s, long enough for every stage to have its say
    for (int block = 0; block < blocks; ++block)
    {
        for (int j = 0; j < blockSize; ++j)
        {
            const auto tone = (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * 110.0 / sampleRate;
            buffer.setSample (0, j, 0.8f * tone + 0.2f * (random.nextFloat() * 2.0f - 1.0f));
            buffer.setSample (1, j, -0.8f * tone + 0.2f * (random.nextFloat() * 2.0f - 1.0f));
        }
        instance.processBlock (buffer, midi);
        transport.position += blockSize;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < blockSize; ++j)
            {
                const float y = buffer.getSample (ch, j);
                if (! std::isfinite (y))
                    ++notFinite;
                else
                    peak = std::max (peak, std::abs (y));
            }
    }

    int stagesOn = 0;
    for (const char* name : { "Granule On", "Whirl On", "Crush On", "Fuzz On", "Stutter On", "Frost On" })
        if (auto* p = byName (instance, name); p != nullptr && p->getValue() == 1.0f)
            ++stagesOn;

    std::cout << "audio: " << blocks << " blocks of " << blockSize << " with " << stagesOn << " stages on, input +24 dB: "
              << notFinite << " samples not finite, peak " << peak << " (" << juce::Decibels::gainToDecibels (peak)
              << " dBFS), ceiling " << ceiling << std::endl;
    check (stagesOn == 6, "only " + std::to_string (stagesOn) + " of the six stages are on");
    check (notFinite == 0, std::to_string (notFinite) + " output samples are not finite");
    check (peak <= ceiling, "the output peaks at " + std::to_string (peak) + ", over the ceiling " + std::to_string (ceiling));
    // Driven this hard, a working effect sits near the ceiling; a broken one is silent.
    check (peak > 0.5f * ceiling, "the output is nearly silent: peak " + std::to_string (peak));

    instance.releaseResources();
    instance.setPlayHead (nullptr);
}

// A state saved from an edited instance, restored into a fresh one, comes back the same.
void checkStateRestore (juce::VST3PluginFormat& format, const juce::PluginDescription& type,
                        juce::AudioPluginInstance& edited)
{
    edited.setCurrentProgram (7);
    const std::pair<const char*, float> edits[] { { "Granule Size", 0.61f }, { "Whirl On", 1.0f }, { "Crush Bits", 0.8f },
                                                  { "Pace", 0.3f }, { "Frost Shimmer", 0.9f }, { "Output", 0.4f } };
    for (const auto& [name, value] : edits)
        if (auto* p = byName (edited, name))
            p->setValue (value);
        else
            fail (std::string ("no parameter named \"") + name + "\"");
    // A host hands its parameter changes to the processor with the next block.
    edited.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        edited.processBlock (buffer, midi);
    }
    edited.releaseResources();

    // A host shows the values it sent until the plug-in's state is read back; the plug-in keeps
    // them on its own steps (Pace to 0.01 Hz, whole bits, a whole seed). Read back once, the
    // host shows the plug-in's own values, the ones a restore must give.
    const auto beforeReadBack = stateOf (edited);
    edited.setStateInformation (beforeReadBack.getData(), (int) beforeReadBack.getSize());
    const auto saved = stateOf (edited);
    const auto savedValues = valuesOf (edited);
    check (saved == beforeReadBack, "the edited instance saves another state after reading its own back");

    auto fresh = create (format, type);
    if (fresh == nullptr)
        return;
    const bool differedBefore = stateOf (*fresh) != saved;
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto restored = stateOf (*fresh);
    const auto restoredValues = valuesOf (*fresh);

    int sameValues = 0;
    for (size_t i = 0; i < std::min (savedValues.size(), restoredValues.size()); ++i)
    {
        if (savedValues[i] == restoredValues[i])
            ++sameValues;
        else
            std::cout << "  " << fresh->getParameters()[(int) i]->getName (100) << ": saved " << savedValues[i]
                      << ", restored " << restoredValues[i] << std::endl;
    }

    std::cout << "state: " << saved.getSize() << " bytes saved, restored into a fresh instance: "
              << (restored == saved ? "the same bytes" : "different bytes") << ", " << sameValues << " of "
              << savedValues.size() << " parameter values the same, program " << fresh->getCurrentProgram() << std::endl;
    check (differedBefore, "a fresh instance already had the edited state: the edits did not reach the state");
    check (restored == saved, "the restored instance saves a different state");
    check (restoredValues.size() == savedValues.size() && sameValues == (int) savedValues.size(),
           "the restored instance's parameter values differ");
    check (fresh->getCurrentProgram() == 7, "program 7 saved, the restored instance is at "
                                                + std::to_string (fresh->getCurrentProgram()));

    // The comparison sees a change: one value moved, the state is no longer the saved one.
    if (auto* p = byName (*fresh, "Granule Size"))
    {
        p->setValue (0.2f);
        check (stateOf (*fresh) != saved, "a state with Granule Size changed compares equal to the saved one");
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cout << "usage: molvane-winhost FOLDERS PARAMETERS PROGRAMS CEILING" << std::endl;
        return 2;
    }
    const int parameters = std::atoi (argv[2]);
    const int programs = std::atoi (argv[3]);
    const auto ceiling = (float) std::atof (argv[4]);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    const juce::String folders (argv[1]);
    const auto searched = folders == "default" ? format.getDefaultLocationsToSearch() : juce::FileSearchPath (folders);
    // On Windows the plug-in is the DLL inside the bundle, named like the bundle.
    const auto found = format.searchPathsForPlugins (searched, true, false);
    std::cout << "scanned " << searched.toString() << ": " << found.joinIntoString (", ") << std::endl;
    if (found.size() != 1 || ! found[0].endsWith ("\\MolvaneTindrel.vst3\\Contents\\x86_64-win\\MolvaneTindrel.vst3"))
    {
        std::cout << "FAIL: expected the one plug-in MolvaneTindrel.vst3\\Contents\\x86_64-win\\MolvaneTindrel.vst3" << std::endl;
        return 1;
    }
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, found[0]);
    if (types.size() != 1)
    {
        std::cout << "FAIL: " << types.size() << " plug-ins in " << found[0] << ", expected one" << std::endl;
        return 1;
    }
    const auto& type = *types[0];
    std::cout << "found: " << type.name << " by " << type.manufacturerName << " " << type.version << ", "
              << type.numInputChannels << " in, " << type.numOutputChannels << " out" << std::endl;
    check (type.name == "Molvane Tindrel" && type.manufacturerName == "Molvane", "unexpected plug-in");
    check (! type.isInstrument, "the plug-in says it is an instrument");
    check (type.numInputChannels == 2 && type.numOutputChannels == 2, "not stereo in and out");

    if (auto instance = create (format, type))
    {
        checkParameters (*instance, parameters);
        checkPrograms (*instance, programs);
        checkAudio (*instance, ceiling);
        checkStateRestore (format, type, *instance);
    }

    std::cout << (failures == 0 ? "all checks passed" : std::to_string (failures) + " checks failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
