/*
 * Pulls the input through the effect one block at a time and hands each result to the output file.
 * The length, tail included, is fixed before the loop; each pass then fills the buffer with input,
 * silence or both, processes it in place, writes it and moves the position on. The simulated host,
 * if there is one, advances with the same sample count, so its clock stays in step with the audio.
 */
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
// Mono stays mono unless asked otherwise: the processor runs with one channel in and out
// rather than a copied pair.
void prepareProcessor (MolvaneTindrelAudioProcessor& processor, int numChannels, double sampleRate, int blockSize)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout is settled before prepareToPlay, so the processor prepares for the channels it
    // will be given.
    if (! processor.setBusesLayout (layout))
        throw RenderFailure ("the effect refused a " + set.getDescription().toStdString() + " layout");

    // Tells the processor that it runs offline and has no real-time deadline to meet.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}
} // namespace

int renderedChannels (const juce::AudioFormatReader& input, const RenderSettings& settings)
{
    return settings.numChannels > 0 ? settings.numChannels : (int) input.numChannels;
}

RenderResult renderFile (MolvaneTindrelAudioProcessor& processor, juce::AudioFormatReader& input,
                        OutputFile& output, const RenderSettings& settings)
{
    const int inputChannels = (int) input.numChannels;
    const int numChannels = renderedChannels (input, settings);
    const double sampleRate = input.sampleRate;
    const juce::int64 inputLength = input.lengthInSamples;
    // The tail is rounded to whole samples: 2 s at 44100 Hz adds 88200.
    const juce::int64 total = inputLength + (juce::int64) std::llround (settings.tailSeconds * sampleRate);

    // Declared outside the condition so that it outlives the loop: the processor keeps only a
    // pointer to it. Without a tempo that pointer is null.
    std::unique_ptr<SimulatedHost> host;
    if (settings.tempo)
        host = std::make_unique<SimulatedHost> (*settings.tempo, sampleRate);
    processor.setPlayHead (host.get());
    prepareProcessor (processor, numChannels, sampleRate, settings.blockSize);

    juce::AudioBuffer<float> buffer (numChannels, settings.blockSize);
    // The input as read, when its channels are mixed down or spread before the effect.
    const bool converting = numChannels != inputChannels;
    juce::AudioBuffer<float> source (inputChannels, converting ? settings.blockSize : 0);
    auto& readInto = converting ? source : buffer;
    juce::MidiBuffer midi;
    ProgressBar progress (total, sampleRate);
    RenderResult result;
    result.samples = total;

    for (juce::int64 position = 0; position < total;)
    {
        const int n = (int) juce::jmin ((juce::int64) settings.blockSize, total - position);
        // The part of the block still covered by the input. With 1000 input samples, 1200 in total
        // and blocks of 512, n runs 512, 512, 176 and fromInput 512, 488, 0; the limit stops it
        // going negative in the tail.
        const int fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, inputLength - position);
        // The last argument keeps the memory already allocated. The old contents are not
        // preserved, so each sample must be filled or cleared below.
        buffer.setSize (numChannels, n, false, false, true);

        if (fromInput == 0)
            buffer.clear();
        else
        {
            readInto.setSize (inputChannels, n, false, false, true);
            if (! input.read (&readInto, 0, fromInput, position, true, true))
                throw RenderFailure ("reading the input failed at sample " + std::to_string (position));

            // A float file can hold NaN or infinity; the user hears silence there and is told.
            for (int ch = 0; ch < inputChannels; ++ch)
                result.replacedInputSamples += molvane::InputGuard::replaceNonFinite (readInto.getWritePointer (ch), fromInput);

            // Spreading puts the first input channel on both sides at full level.
            if (converting && numChannels == 2)
            {
                buffer.copyFrom (0, 0, source, 0, 0, fromInput);
                buffer.copyFrom (1, 0, source, 0, 0, fromInput);
            }
            else if (converting)
            {
                // Mixing down takes the average, so 0.8 and 0.6 give 0.7 and two channels within
                // full scale cannot exceed it.
                constexpr float half = 0.5f;
                buffer.copyFrom (0, 0, source, 0, 0, fromInput);
                buffer.addFrom (0, 0, source, 1, 0, fromInput);
                buffer.applyGain (0, 0, fromInput, half);
            }

            // The block in which the input ends: with 488 of 512 samples read, the last 24 are
            // silenced and the tail begins there.
            if (fromInput < n)
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.clear (ch, fromInput, n - fromInput);
        }

        processor.processBlock (buffer, midi);
        // The same MIDI buffer serves each block; events the processor may have left in it must
        // not reach the next one.
        midi.clear();
        output.write (buffer, n);

        // Moved on only after the block is processed, so the host reports the block's start while
        // the effect runs.
        position += n;
        if (host != nullptr)
            host->advance (n);
        progress.update (position);
    }

    processor.releaseResources();
    // The host is destroyed on return, so the processor must let go of it first.
    processor.setPlayHead (nullptr);
    return result;
}
} // namespace molvane::render
