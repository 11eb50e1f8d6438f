#pragma once

#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A parameter as hosts see it: JUCE's own parameter of the row's kind (float, switch, choice or
// whole number), behind a guard against values no host should send. A normalised value that is
// not a finite number is refused and the parameter keeps its last value; one outside 0..1 is
// limited to it, and a switch, a choice or a whole number takes the nearest of its own values. Texts, steps, ranges and defaults are the JUCE parameter's, so a host sees
// exactly what it would see of that parameter alone; typed text is read by the parameter
// table's one reader of values.
class HostParameter final : public juce::RangedAudioParameter
{
public:
    explicit HostParameter (const molvane::params::Parameter& row);

    // The value this parameter takes when sent a finite normalised one: see legalValueOf.
    float legalValue (float normalised) const;

    // The table row this parameter was built from.
    const molvane::params::Parameter& row() const { return tableRow; }

    float getValue() const override { return model().getValue(); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return model().getDefaultValue(); }
    juce::String getText (float normalised, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override { return model().getNumSteps(); }
    bool isDiscrete() const override { return model().isDiscrete(); }
    bool isBoolean() const override { return model().isBoolean(); }
    juce::StringArray getAllValueStrings() const override { return model().getAllValueStrings(); }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return inner->getNormalisableRange(); }

private:
    // The JUCE parameter's own functions, reached through the base that declares them public.
    const juce::AudioProcessorParameter& model() const { return *inner; }
    juce::AudioProcessorParameter& model() { return *inner; }

    const molvane::params::Parameter& tableRow;
    std::unique_ptr<juce::RangedAudioParameter> inner; // never seen by a host
};

// The value a parameter takes when sent a finite normalised one: limited to 0..1, and for a
// switch, a choice or a whole number the nearest of its own values. What the morph sends, so
// that a host is told exactly what the parameter then reads.
float legalValueOf (const juce::RangedAudioParameter& parameter, float normalised);
