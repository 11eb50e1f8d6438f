#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The end of the chain: the global dry/wet mix against the chain's input, the output gain, and
// either a peak limiter (instant attack, 120 ms recovery, ceiling -0.3 dBFS, which no output
// sample exceeds by even one float step) or a soft clipper.
// Audio thread.
class OutputSection
{
public:
    // Sizes the dry copy for blocks of up to maxBlockSize samples; the limiter keeps its gain.
    void prepare (double sampleRate, int maxBlockSize);

    // Keeps the chain's input (at most two channels) for the global mix.
    void keepDry (const juce::AudioBuffer<float>& buffer);
    // Mixes the processed block with the kept input by wet, applies outGain, then the limiter
    // or the clipper.
    void render (juce::AudioBuffer<float>& buffer, float wet, float outGain, bool limiterOn);

    float limiterGain() const { return gain; }
    void setLimiterGain (float g) { gain = g; }
    const juce::AudioBuffer<float>& dryCopy() const { return dry; }

private:
    juce::AudioBuffer<float> dry;
    float release = 1.0f;
    float gain = 1.0f;
};
