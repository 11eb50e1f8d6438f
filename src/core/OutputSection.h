#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The end of the chain: the global dry/wet mix against the chain's input, the output gain, and
// either a peak limiter (instant attack, 120 ms recovery, ceiling -0.3 dBFS, which no output
// sample exceeds by even one float step) or a soft clipper.
// Audio thread.
class OutputSection
{
public:
    // Sizes the dry copy for blocks of up to maxBlockSize samples and starts the mix and the
    // output gain at the given values; the limiter keeps its gain.
    void prepare (double sampleRate, int maxBlockSize, float mix = 1.0f, float outGain = 1.0f);

    // Keeps the chain's input (at most two channels) for the global mix.
    void keepDry (const juce::AudioBuffer<float>& buffer);
    // Mixes the processed block with the kept input by the mix, applies the output gain, then
    // the limiter or the clipper. The mix and the output gain glide to new values over 20 ms,
    // sample by sample, whatever the block size; duckGains, when given, scales the wet side
    // sample by sample (a route change's duck).
    void render (juce::AudioBuffer<float>& buffer, float mix, float outGain, bool limiterOn,
                 const float* duckGains = nullptr);

    float limiterGain() const { return gain; }
    void setLimiterGain (float g) { gain = g; }
    const juce::AudioBuffer<float>& dryCopy() const { return dry; }

private:
    juce::AudioBuffer<float> dry;
    juce::SmoothedValue<float> mixGlide { 1.0f }, outGlide { 1.0f };
    float release = 1.0f;
    float gain = 1.0f;
};
