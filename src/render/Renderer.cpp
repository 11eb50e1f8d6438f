#include "Renderer.h"

#include "AudioFiles.h"
#include "Errors.h"
#include "Progress.h"
#include "SimulatedHost.h"

#include "core/InputGuard.h"

#include <cmath>
#include <memory>

namespace molvane::render
{
namespace
{
// Mono stays mono: the processor runs with one channel in and out rather than a copied pair.
void prepareProcessor (MolvaneTindrelAudioProcessor& processor, int numChannels, double sampleRate, int blockSize)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        throw RenderFailure ("the effect refused a " + set.getDescription().toStdString() + " layout");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}
} // namespace

RenderResult renderFile (MolvaneTindrelAudioProcessor& processor, juce::AudioFormatReader& input,
                        OutputFile& output, const RenderSettings& settings)
{
    const int numChannels = (int) input.numChannels;
    const double sampleRate = input.sampleRate;
    const juce::int64 inputLength = input.lengthInSamples;
    const juce::int64 total = inputLength + (juce::int64) std::llround (settings.tailSeconds * sampleRate);

    std::unique_ptr<SimulatedHost> host;
    if (settings.tempo)
        host = std::make_unique<SimulatedHost> (*settings.tempo, sampleRate);
    processor.setPlayHead (host.get());
    prepareProcessor (processor, numChannels, sampleRate, settings.blockSize);

    juce::AudioBuffer<float> buffer (numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress (total, sampleRate);
    RenderResult result;
    result.samples = total;

    for (juce::int64 position = 0; position < total;)
    {
        const int n = (int) juce::jmin ((juce::int64) settings.blockSize, total - position);
        const int fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, inputLength - position);
        buffer.setSize (numChannels, n, false, false, true);

        if (fromInput == 0)
            buffer.clear();
        else if (! input.read (&buffer, 0, fromInput, position, true, true))
            throw RenderFailure ("reading the input failed at sample " + std::to_string (position));
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // A float file can hold NaN or infinity; the user hears silence there and is told.
                result.replacedInputSamples += molvane::InputGuard::replaceNonFinite (buffer.getWritePointer (ch), fromInput);
                if (fromInput < n)
                    buffer.clear (ch, fromInput, n - fromInput);
            }
        }

        processor.processBlock (buffer, midi);
        midi.clear();
        output.write (buffer, n);

        position += n;
        if (host != nullptr)
            host->advance (n);
        progress.update (position);
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return result;
}
} // namespace molvane::render
