#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace molvane
{
// Keeps broken samples out of the chain. A sample that is not a number or infinite becomes
// silence; a finite one beyond +36 dBFS is limited to it. No real signal comes near that
// level (a +12 dBFS source with the input gain at +24 dB stays below it), so clean audio
// passes bit for bit, while one garbage sample from an upstream plug-in or a broken file
// can neither poison a recursive filter nor pin a level matcher. Audio thread.
class InputGuard
{
public:
    static constexpr float maxLevel = 64.0f; // +36 dBFS

    // Repairs the block in place and returns how many samples it changed.
    static int repair (juce::AudioBuffer<float>& buffer);

    // Replaces non-finite samples by silence, leaving finite ones as they are; returns how many.
    static int replaceNonFinite (float* samples, int numSamples);
};
} // namespace molvane
