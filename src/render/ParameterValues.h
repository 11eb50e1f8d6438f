#pragma once

#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

// Parameters and their values as the command line writes them: a parameter by its ID or its
// name, a value as the shared reader takes it (parameters/ValueText.h): a plain value in the
// range, or the text the plug-in shows (1/8, On, 16 bit, -3.0 dB) as people type it. Only an
// exact value is set; anything else is refused with what would be.
namespace molvane::render
{
// The parameter --set names: its ID, or its name in any case. Throws BadInput suggesting the
// nearest for a miss.
const params::Parameter& findParameter (const std::string& idOrName);

// The plain value VALUE stands for. Throws BadInput naming the parameter and what it takes.
float readParameterValue (const params::Parameter& row, const std::string& text);

// One line per parameter: ID, name, range, default and current value, in columns.
std::string parameterTable (juce::AudioProcessor& processor);
} // namespace molvane::render
