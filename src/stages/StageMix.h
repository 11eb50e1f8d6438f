#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Copies the first two channels of a block into a buffer sized for the longest block (a dry
// copy), within its capacity, so the audio thread never allocates.
void keepFirstTwoChannels (const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& into);

// A stage's own dry/wet blend. It keeps a copy of the stage's input only while the blend is not
// fully wet, and glides towards the mix control with a 20 ms time constant, so a mix move does
// not click. Owned by one stage; audio thread.
class StageMix
{
public:
    // Sizes the dry copy for blocks of up to maxBlockSize samples and starts at the given mix.
    void prepare (double sampleRate, int maxBlockSize, float startMix);

    // True when the blend will leave the stage's output as it is, so no dry copy is needed.
    bool isFullyWet (float target) const;

    // Keeps the input of the stage (at most two channels).
    void keepDry (const juce::AudioBuffer<float>& buffer);
    // Blends the kept input into the stage's output, gliding towards target.
    void blend (juce::AudioBuffer<float>& buffer, float target);
    // The same with the wet side also scaled by a presence that moves by presenceStep a sample
    // from presenceStart (after the first sample's step), limited to 0..1: a stage fading in
    // or out.
    void blend (juce::AudioBuffer<float>& buffer, float target, float presenceStart, float presenceStep);

    float current() const { return smoothed; }

private:
    template <bool fading>
    void blendSamples (juce::AudioBuffer<float>& buffer, float target, float presenceStart, float presenceStep);

    juce::AudioBuffer<float> dry;
    float coefficient = 1.0f;
    float smoothed = 1.0f;
};
