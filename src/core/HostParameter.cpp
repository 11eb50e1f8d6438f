#include "HostParameter.h"

#include "parameters/ValueText.h"

#include <cmath>

namespace
{
namespace params = molvane::params;

std::unique_ptr<juce::RangedAudioParameter> makeModel (const params::Parameter& p)
{
    const juce::ParameterID id { p.id, params::versionHint };
    switch (p.kind)
    {
        case params::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue > 0.5f);
        case params::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, p.name, params::choiceStrings (p), (int) p.defaultValue);
        case params::Kind::whole:
            return std::make_unique<juce::AudioParameterInt> (id, p.name, (int) p.min, (int) p.max, (int) p.defaultValue);
        case params::Kind::number:
            break;
    }

    jassert (p.toText != nullptr);
    return std::make_unique<juce::AudioParameterFloat> (
        id, p.name, juce::NormalisableRange<float> { p.min, p.max, p.step, p.skew }, p.defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [toText = p.toText] (float v, int) { return toText (v); }));
}
} // namespace

HostParameter::HostParameter (const params::Parameter& row)
    : juce::RangedAudioParameter (juce::ParameterID { row.id, params::versionHint }, row.name),
      tableRow (row),
      inner (makeModel (row))
{
}

void HostParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;
    model().setValue (legalValue (newValue));
}

float HostParameter::legalValue (float normalised) const
{
    return legalValueOf (*this, normalised);
}

float legalValueOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    const float v = juce::jlimit (0.0f, 1.0f, normalised);
    // A switch, a choice or a whole number reads one of its own values whatever it is sent
    // (JUCE's switch would keep 0.7 as it came and read it back); a number keeps its fine grid.
    return parameter.isDiscrete() ? parameter.convertTo0to1 (parameter.convertFrom0to1 (v)) : v;
}

juce::String HostParameter::getText (float normalised, int maximumLength) const
{
    // A host may ask for the text of any number; the formats only ever see a value in range.
    const float v = std::isfinite (normalised) ? juce::jlimit (0.0f, 1.0f, normalised) : getValue();
    return model().getText (v, maximumLength);
}

float HostParameter::getValueForText (const juce::String& text) const
{
    // The one reader of typed values, shared with the renderer: what the control shows, the
    // same with other spacing or units, names and switch words. A text that is no value of this
    // parameter leaves it where it is.
    if (const auto plain = molvane::params::readPlainValue (tableRow, text))
        return convertTo0to1 (*plain);
    return getValue();
}
