#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace molvane::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct AudioThreadCase
{
    const char* label;
    bool allStagesOn;
    bool limiter;
    bool hostPlaying;
    int channels;
    int hostBlockSize; // what the host hands over
    int announcedBlockSize = blockSize; // what prepareToPlay announces
};

// Runs many blocks with every control moving, route changes, mutes, switches and glides under
// way, and counts what the audio thread allocates.
std::size_t allocationsWhileProcessing (const AudioThreadCase& c)
{
    MolvaneTindrelAudioProcessor processor;
    FakePlayHead playHead;
    playHead.bpm = 128.0;
    playHead.ppq = 0.0;
    playHead.playing = c.hostPlaying;
    processor.setPlayHead (&playHead);

    for (auto* id : IDs::stageOn)
        setPlain (processor, id, c.allStagesOn ? 1.0f : 0.0f);
    setPlain (processor, IDs::limit, c.limiter ? 1.0f : 0.0f);
    setPlain (processor, IDs::sqrabid, 1.0f);
    setPlain (processor, IDs::sqpace, 8.0f);
    setPlain (processor, IDs::in, 12.0f);
    setPlain (processor, IDs::mix, 0.6f);
    for (auto* id : IDs::stageMix)
        setPlain (processor, id, 0.5f);

    processor.prepareToPlay (sampleRate, c.announcedBlockSize);

    juce::AudioBuffer<float> buffer (c.channels, c.hostBlockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    ScopedAllocationCount allocations;
    for (int block = 0; block < 3000; ++block)
    {
        fillSine (buffer, 220.0 + block % 7 * 50.0, sampleRate, 0.8f, phase);
        if (block % 50 == 0)
            processor.requestRoute (block % 100 == 0 ? 0x012345 : MolvaneTindrelAudioProcessor::identityRoute);
        if (block % 300 == 150)
            buffer.clear();
        // The host and the editor move the controls while audio runs.
        processor.parameters().getRawParameterValue (IDs::sqseed)->store ((float) (block / 500));
        processor.parameters().getRawParameterValue (IDs::stageM0[(size_t) (block % 6)])->store ((float) (block % 11) / 10.0f);
        processor.parameters().getRawParameterValue (IDs::sqsync)->store (block % 1000 < 500 ? 0.0f : 1.0f);
        // Switches and jumps that fade or glide: a stage off and on again (it starts afresh),
        // the Squirrel off and on (its mutes fade), Input, Output and Mix.
        if (block % 40 == 0)
        {
            auto* on = processor.parameters().getRawParameterValue (IDs::stageOn[(size_t) (block / 40 % 6)]);
            on->store (on->load() > 0.5f ? 0.0f : 1.0f);
        }
        processor.parameters().getRawParameterValue (IDs::sqon)->store (block % 700 < 600 ? 1.0f : 0.0f);
        // The Squirrel tamed and let go (locks, pins, focus), and its take restarted, as the
        // editor and a user preset's load do.
        if (block % 60 == 30)
            processor.sessionModel().setTaming ({ block % 120 == 30 ? 0x2492 : 0, block % 120 == 30 ? 0x05 : 0, block % 240 == 30 });
        if (block % 450 == 225)
            processor.restartTake();
        if (block % 25 == 0)
        {
            processor.parameters().getRawParameterValue (IDs::in)->store ((float) (block % 7) - 3.0f);
            processor.parameters().getRawParameterValue (IDs::out)->store ((float) (block % 5) - 6.0f);
            processor.parameters().getRawParameterValue (IDs::mix)->store ((float) (block % 9) / 8.0f);
        }
        playHead.ppq = *playHead.ppq + c.hostBlockSize * 128.0 / (60.0 * sampleRate);

        processor.processBlock (buffer, midi);
    }
    return allocations.count();
}
} // namespace

TEST (AudioThread, AllocatesNothingAfterPrepareToPlay)
{
    const AudioThreadCase cases[] {
        { "all stages, limiter, host playing", true, true, true, 2, blockSize },
        { "all stages, soft clipper, host stopped", true, false, false, 2, blockSize },
        { "mono", true, true, true, 1, blockSize },
        { "stages off", false, true, false, 2, blockSize },
        { "blocks longer than announced", true, true, true, 2, 4 * blockSize + 100 },
        { "more channels than the layout", true, true, true, 3, blockSize },
        { "announced blocks longer than a duck", true, true, true, 2, 4096, 4096 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (allocationsWhileProcessing (c), 0u) << c.label;
}

TEST (AudioThread, CounterSeesOperatorNewAndJuceBuffers)
{
    volatile std::size_t length = 1000;
    std::size_t seen = 0;
    {
        ScopedAllocationCount allocations;
        std::vector<float> samples (length);
        juce::AudioBuffer<float> buffer;
        buffer.setSize (2, (int) samples.size());
        seen = allocations.count();
    }
    EXPECT_EQ (seen, 2u);
}
