// Hosts the built VST3 through JUCE's own VST3 hosting, as a host application would, with every
// stage and the Squirrel running:
// - every shown text, typed back into the host, shows the same text;
// - a state saved at one program and restored after another brings the program back;
// - every parameter in turn is sent, as a broken modulator or automation lane can, not a number,
//   both infinities, -1 and 2, then two blocks of noise are processed. The plug-in must not
//   crash, its output must stay finite, and the state it saves must hold valid values: the last
//   ones for a value that is not a number;
// - prepared at sample rates no host should announce, it passes the audio through untouched,
//   and plays again once prepared at a usable rate.
//
// Usage: hostilevalues SO   (the shared object inside the .vst3 bundle)

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

int failures = 0;

void fail (const std::string& what)
{
    ++failures;
    std::cerr << "FAIL: " << what << "\n";
}

// The plug-in's own saved document inside the VST3 host's state: the host keeps the
// component's stream in base64 under "IComponent", and the plug-in wrote its block there.
std::unique_ptr<juce::XmlElement> pluginDocument (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (outer == nullptr)
        return nullptr;
    const auto* component = outer->getChildByName ("IComponent");
    if (component == nullptr)
        return nullptr;

    juce::MemoryBlock stream;
    if (! stream.fromBase64Encoding (component->getAllSubText().trim()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (stream.getData(), (int) stream.getSize());
}

// Every PARAM's plain value, by id; a value that does not read as a finite number fails.
std::map<juce::String, double> savedValues (juce::AudioPluginInstance& instance, const std::string& where)
{
    std::map<juce::String, double> values;
    const auto document = pluginDocument (instance);
    if (document == nullptr)
    {
        fail (where + ": no saved document");
        return values;
    }
    for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
    {
        const auto text = param->getStringAttribute ("value");
        const double v = text.getDoubleValue();
        if (! std::isfinite (v) || text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf"))
            fail (where + ": saved " + param->getStringAttribute ("id").toStdString() + " = " + text.toStdString());
        values[param->getStringAttribute ("id")] = v;
    }
    return values;
}

juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: hostilevalues SO\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;

    // The bundle is three folders above the shared object: Bundle.vst3/Contents/<arch>/X.so.
    const auto bundle = std::filesystem::path (argv[1]).parent_path().parent_path().parent_path();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.string());
    if (types.isEmpty())
    {
        std::cerr << "no VST3 plug-in in " << bundle << "\n";
        return 1;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        std::cerr << "cannot create the plug-in: " << error << "\n";
        return 1;
    }
    instance->prepareToPlay (sampleRate, blockSize);

    for (const char* name : { "Granule On", "Whirl On", "Crush On", "Fuzz On", "Stutter On", "Frost On", "Squirrel On" })
        if (auto* p = byName (*instance, name))
            p->setValue (1.0f);
    if (auto* p = byName (*instance, "Rabid"))
        p->setValue (1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    auto processTwoBlocks = [&] (const std::string& where)
    {
        for (int block = 0; block < 2; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < blockSize; ++j)
                    buffer.setSample (ch, j, random.nextFloat() * 1.6f - 0.8f);
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < blockSize; ++j)
                    if (! std::isfinite (buffer.getSample (ch, j)))
                    {
                        fail (where + ": output not finite");
                        return;
                    }
        }
    };
    processTwoBlocks ("warm-up");

    // Values typed in the host: the text shown at 11 points of each parameter's range, typed
    // back, shows the same text.
    int texts = 0, misread = 0;
    for (auto* p : instance->getParameters())
    {
        const auto name = p->getName (100);
        if (name.isEmpty() || name == "Bypass" || name == "Program")
            continue;
        for (int i = 0; i <= 10; ++i)
        {
            const auto shown = p->getText ((float) i / 10.0f, 1024);
            const auto again = p->getText (p->getValueForText (shown), 1024);
            ++texts;
            if (again != shown)
            {
                ++misread;
                fail (name.toStdString() + ": '" + shown.toStdString() + "' typed back shows '" + again.toStdString() + "'");
            }
        }
    }
    std::cout << texts - misread << " of " << texts << " shown texts read back to the same text\n";

    // A session remembers its preset: program 5 chosen and saved, program 2 chosen, the state
    // restored: the host reads program 5 again, and the state's own values stand.
    if (instance->getNumPrograms() > 5)
    {
        instance->setCurrentProgram (5);
        processTwoBlocks ("program 5");
        if (auto* p = byName (*instance, "Granule Size"))
            p->setValue (0.61f);
        processTwoBlocks ("an edit after the preset");
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        const auto values = savedValues (*instance, "program 5 saved");

        instance->setCurrentProgram (2);
        processTwoBlocks ("program 2");
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        processTwoBlocks ("restored");
        if (instance->getCurrentProgram() != 5)
            fail ("program not restored with the state: the host reads " + std::to_string (instance->getCurrentProgram()));
        if (savedValues (*instance, "restored") != values)
            fail ("the restored state's values do not stand");
        std::cout << "program after the restore: " << instance->getCurrentProgram() << "\n";
    }
    else
        fail ("the plug-in offers no programs");

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::pair<const char*, float> hostile[] { { "NaN", nan }, { "+inf", inf }, { "-inf", -inf }, { "-1", -1.0f }, { "2", 2.0f } };

    int cases = 0;
    for (auto* p : instance->getParameters())
    {
        const auto name = p->getName (100);
        if (name.isEmpty() || name == "Bypass" || name == "Program")
            continue;

        for (const auto& [label, value] : hostile)
        {
            const auto where = name.toStdString() + " = " + label;
            const auto before = savedValues (*instance, where + " (before)");
            p->setValue (value);
            processTwoBlocks (where);
            const auto after = savedValues (*instance, where);

            // Not a number changes nothing: every parameter keeps its saved value. (An infinity
            // may arrive as 0 or 1: the hosting code and the wrapper limit it on the way.)
            if (std::isnan (value))
                for (const auto& [savedId, v] : after)
                    if (before.count (savedId) != 0 && before.at (savedId) != v)
                        fail (where + ": " + savedId.toStdString() + " moved from " + std::to_string (before.at (savedId))
                              + " to " + std::to_string (v));

            p->setValue (p->getDefaultValue());
            processTwoBlocks (where + ", back to its default");
            ++cases;
        }
    }

    // Sample rates no host should announce, as the plug-in sees them through the VST3: the audio
    // comes back untouched (once an endless loop, or not-a-number samples), and a usable rate
    // brings the effect back.
    int rates = 0;
    auto untouched = [&] (const std::string& where)
    {
        bool same = true;
        for (int block = 0; block < 4; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < blockSize; ++j)
                    buffer.setSample (ch, j, random.nextFloat() * 1.6f - 0.8f);
            const juce::AudioBuffer<float> input (buffer);
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < blockSize; ++j)
                {
                    if (! std::isfinite (buffer.getSample (ch, j)))
                    {
                        fail (where + ": output not finite");
                        return false;
                    }
                    same = same && buffer.getSample (ch, j) == input.getSample (ch, j);
                }
        }
        return same;
    };
    for (const double rate : { 10.0, 50.0, 0.0, -1.0, (double) nan, 1.0e9 })
    {
        const auto where = "prepared at " + std::to_string (rate) + " Hz";
        instance->releaseResources();
        instance->prepareToPlay (rate, blockSize);
        if (! untouched (where))
            fail (where + ": the audio did not pass through untouched");
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        if (untouched (where + ", then at 48 kHz"))
            fail (where + ", then at 48 kHz: the effect did not come back");
        ++rates;
    }
    std::cout << rates << " unusable rates passed the audio through untouched\n";

    instance->releaseResources();
    instance.reset();
    std::cout << cases << " cases, " << failures << " failures\n";
    return failures == 0 && cases > 0 ? 0 : 1;
}
