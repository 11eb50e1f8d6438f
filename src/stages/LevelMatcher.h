#pragma once

#include "BlockDecay.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Brings a stage's output back to the loudness of its input, slowly, so switching or moving a
// stage changes the character of the sound and not its level. Two energy trackers follow the
// input and the output over 0.8 s; the gain glides towards the square root of their ratio,
// 60 ms while close and up to 31 times faster when far off. Owned by one stage; audio thread.
class LevelMatcher
{
public:
    static constexpr double initialPower = 1e-4;

    void prepare (double sampleRate);
    // Starts the trackers at the given power and the gain at the given value.
    void reset (double power = initialPower, float gain = 1.0f);

    // Measures the block before the stage runs on it.
    void measureInput (const juce::AudioBuffer<float>& buffer);
    // Measures the stage's output, moves the trackers and the gain on, and applies the gain
    // to the block as a ramp from the previous block's gain.
    void apply (juce::AudioBuffer<float>& buffer);

    // A stage that knows its loudness is about to change by this power ratio (Fuzz, when its
    // drive jumps) tells the matcher, so the output does not come through at the wrong level
    // while the trackers catch up.
    void expectLoudnessChange (double powerRatio);

    float gain() const { return matchGain; }
    double inputPower() const { return inPower; }
    double outputPower() const { return outPower; }

private:
    double sampleRate = 44100.0;
    double inPower = initialPower;
    double outPower = initialPower;
    double blockInputSum = 0.0;
    float matchGain = 1.0f;
    int meanCount = 0;        // the count of samples meanScale is the reciprocal of
    double meanScale = 0.0;
    BlockDecay<double> trackerDecay, nearGainDecay;
};
