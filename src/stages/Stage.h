#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <limits>

// One effect of the chain. A stage processes a block in place; processMatched wraps that
// with a dry copy, a slow level matcher that brings the output back to the loudness of the
// input, and the stage's own dry/wet mix, so switching or moving a stage changes the
// character of the sound and not its level.
class Stage
{
public:
    Stage() = default;
    virtual ~Stage() = default;

    virtual const char* name() const = 0;
    // Sizes the stage's own buffers and ends by calling reset().
    virtual void prepare (double sampleRate, int blockSize) = 0;
    // Clears the stage's own signal state.
    virtual void reset() = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;

    // Called by the processor right after prepare(), with the same arguments.
    void prepareBase (double newSampleRate, int blockSize);

    // The most samples a stage keeps per channel: 2 s at 2,097,152 Hz, far past any interface.
    static constexpr int maxBufferSamples = 1 << 22;

    // A duration in samples, worked out in double and limited to 0..highest before it becomes an
    // int: a host may announce any rate, and none may overflow an int or size a buffer beyond
    // reason (not a number gives 0). In between it is exactly (int) (seconds * rate).
    static int samplesFor (double seconds, double rate, int highest = std::numeric_limits<int>::max())
    {
        const double n = seconds * rate;
        if (! (n > 0.0))
            return 0;
        if (n >= (double) highest)
            return highest;
        return (int) n;
    }

    // Runs process() once on the block, level-matched and blended by the stage mix.
    void processMatched (juce::AudioBuffer<float>& buffer);

    // Squirrel offsets added to the three main controls (normalised), and their targets.
    std::array<std::atomic<float>, 3> mod {};
    std::array<std::atomic<float>, 3> modTarget {};
    std::atomic<float>* mixParam = nullptr;
    double bpm = 120.0;

    double sampleRate = 44100.0;
    double inPower = initialPower;
    double outPower = initialPower;
    float matchGain = 1.0f;
    float mixSmoothed = 1.0f;
    juce::AudioBuffer<float> dryBuffer;

protected:
    // A main control plus its Squirrel offset, limited to 0..1.
    float modulated (const std::atomic<float>* control, int k) const
    {
        return juce::jlimit (0.0f, 1.0f, control->load() + mod[(size_t) k].load());
    }

private:
    static constexpr double initialPower = 1e-4;

    JUCE_DECLARE_NON_COPYABLE (Stage)
};
