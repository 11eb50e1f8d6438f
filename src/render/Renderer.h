#pragma once

#include "core/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace molvane::render
{
class OutputFile;

struct RenderSettings
{
    int blockSize = 512;
    double tailSeconds = 2.0;
    std::optional<double> tempo; // a running host at this tempo; none: no host position at all
    int numChannels = 0;         // 1 or 2 to mix down or spread the input; 0: as the input
};

struct RenderResult
{
    juce::int64 samples = 0;              // rendered, tail included
    juce::int64 replacedInputSamples = 0; // NaN or infinite samples of the input, rendered as silence
};

// The channels a render of this input runs and writes.
int renderedChannels (const juce::AudioFormatReader& input, const RenderSettings& settings);

// Runs the whole input and then the tail through the processor in blocks, as a host would,
// and writes every block to the output.
RenderResult renderFile (MolvaneTindrelAudioProcessor& processor, juce::AudioFormatReader& input,
                        OutputFile& output, const RenderSettings& settings);
} // namespace molvane::render
