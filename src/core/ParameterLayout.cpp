// The one place where every parameter's range, default and value text is defined.

#include "PluginProcessor.h"
#include "ValueFormats.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Range = juce::NormalisableRange<float>;
using ToText = juce::String (*) (float);

constexpr int versionHint = 1;

// Defaults and value texts of the three main controls of each stage, by stage index x 3 + k.
constexpr std::array<float, 18> mainDefaults {
    0.25f, 0.55f, 0.5f,   // Granule: size, scan, pitch
    0.45f, 0.5f, 0.3f,    // Whirl: rate, depth, feedback
    0.15f, 0.85f, 0.3f,   // Crush: bits, rate, drift
    0.35f, 0.2f, 0.6f,    // Fuzz: drive, octave, tone
    0.5f, 0.5f, 0.5f,     // Stutter: length, chance, decay
    0.0f, 0.4f, 0.25f     // Frost: freeze, smear, shimmer
};

const std::array<ToText, 18> mainTexts {
    molvane::text::grainSize, molvane::text::scanSpeed, molvane::text::pitchSemitones,
    molvane::text::whirlRate, molvane::text::percent, molvane::text::percent,
    molvane::text::crushBits, molvane::text::crushRate, molvane::text::percent,
    molvane::text::percent, molvane::text::percent, molvane::text::fuzzTone,
    molvane::text::sliceLength, molvane::text::percent, molvane::text::percent,
    molvane::text::percent, molvane::text::percent, molvane::text::percent
};

constexpr float cbitsStep = 1.0f / 14.0f; // fifteen positions, 16 bit down to 2 bit
constexpr float stlenStep = 0.25f;        // five slice lengths
constexpr float fineStep = 0.001f;

juce::ParameterID pid (const char* id) { return { id, versionHint }; }

void addFloat (Layout& layout, const char* id, const char* name, Range range, float def, ToText toText)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, range, def,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [toText] (float v, int) { return toText (v); })));
}

void addBool (Layout& layout, const char* id, const char* name, bool def)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, def));
}

void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& choices, int def)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, def));
}

float mainStep (int stage, int k)
{
    if (k == 0 && stage == 2) return cbitsStep;
    if (k == 0 && stage == 4) return stlenStep;
    return fineStep;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout MolvaneTindrelAudioProcessor::createLayout()
{
    namespace text = molvane::text;

    const juce::StringArray granuleBeats { "1/64", "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4", "1/2" };
    const juce::StringArray beats { "1/16", "1/8", "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS" };

    Layout layout;
    addFloat (layout, IDs::in, "Input", { -24.0f, 24.0f, 0.1f }, 0.0f, text::decibels);
    addFloat (layout, IDs::out, "Output", { -24.0f, 24.0f, 0.1f }, 0.0f, text::decibels);
    addFloat (layout, IDs::mix, "Mix", { 0.0f, 1.0f, fineStep }, 1.0f, text::percent);
    addBool (layout, IDs::sqon, "Squirrel On", true);
    addFloat (layout, IDs::sqpace, "Pace", { 0.05f, 8.0f, 0.01f, 0.4f }, 0.8f, text::paceHz);
    addFloat (layout, IDs::sqrabid, "Rabid", { 0.0f, 1.0f, fineStep }, 0.25f, text::percent);
    layout.add (std::make_unique<juce::AudioParameterInt> (pid (IDs::sqseed), "Seed", 0, 65535, 21676));

    for (int s = 0; s < IDs::numStages; ++s)
    {
        const auto i = (size_t) s;
        addBool (layout, IDs::stageOn[i], IDs::stageOnName[i], s == 0);

        const std::array<const char*, 3> names { IDs::stageM0Name[i], IDs::stageM1Name[i], IDs::stageM2Name[i] };
        for (int k = 0; k < 3; ++k)
            addFloat (layout, IDs::stageMain (s, k), names[(size_t) k], { 0.0f, 1.0f, mainStep (s, k) },
                      mainDefaults[i * 3 + (size_t) k], mainTexts[i * 3 + (size_t) k]);

        addFloat (layout, IDs::stageMix[i], IDs::stageMixName[i], { 0.0f, 1.0f, fineStep }, 1.0f, text::percent);
    }

    addBool (layout, IDs::gsync, "Granule Sync", false);
    addChoice (layout, IDs::gdiv, "Granule Beat", granuleBeats, 3);
    addBool (layout, IDs::wsync, "Whirl Sync", false);
    addChoice (layout, IDs::wdiv, "Whirl Beat", beats, 4);
    addBool (layout, IDs::sqsync, "Pace Sync", false);
    addChoice (layout, IDs::sqdiv, "Pace Beat", beats, 3);
    addBool (layout, IDs::limit, "Limiter", true);
    addFloat (layout, IDs::morph, "Morph", { 0.0f, 3.0f, fineStep }, 0.0f, text::morphPosition);
    return layout;
}

const std::vector<const char*>& MolvaneTindrelAudioProcessor::sceneParamIds()
{
    static const std::vector<const char*> ids = []
    {
        std::vector<const char*> list;
        for (int s = 0; s < IDs::numStages; ++s)
        {
            const auto i = (size_t) s;
            for (auto* id : { IDs::stageOn[i], IDs::stageM0[i], IDs::stageM1[i], IDs::stageM2[i], IDs::stageMix[i] })
                list.push_back (id);
            if (s == 0) { list.push_back (IDs::gsync); list.push_back (IDs::gdiv); }
            if (s == 1) { list.push_back (IDs::wsync); list.push_back (IDs::wdiv); }
        }
        for (auto* id : { IDs::sqon, IDs::sqpace, IDs::sqrabid, IDs::sqsync, IDs::sqdiv })
            list.push_back (id);
        return list;
    }();
    return ids;
}

const std::vector<const char*>& IDs::presetKeepList()
{
    static const std::vector<const char*> ids { IDs::in, IDs::out, IDs::mix, IDs::limit, IDs::morph };
    return ids;
}
