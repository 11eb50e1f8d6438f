#include "LevelMatcher.h"

#include <cmath>

namespace
{
constexpr double trackerSeconds = 0.8;      // energy trackers follow over 0.8 s
constexpr double inputFloor = 1e-8;         // quieter input freezes the matcher
constexpr double outputFloor = 1e-12;
constexpr double minPowerRatio = 0.001;     // the matcher cuts by at most 30 dB
constexpr double maxPowerRatio = 64.0;      // and boosts by at most 18 dB
constexpr double gainSeconds = 0.06;        // 60 ms while the gain is close to its target
constexpr double nearNepers = 0.05;         // "close": within about 0.43 dB
constexpr double speedUpSpanNepers = 0.7;   // full speed-up 0.75 nepers (6.5 dB) away
constexpr double maxSpeedUp = 30.0;         // up to 31 times faster
// Gain ratios certainly within nearNepers of 1, with room for the rounding of log(): inside
// them the speed-up is exactly 0 without working out the log.
const double surelyNearBelow = std::exp (-nearNepers) * (1.0 + 1e-9);
const double surelyNearAbove = std::exp (nearNepers) * (1.0 - 1e-9);

// Sum of squares of the first two channels. Eight float partial sums, shared by both channels,
// let the compiler use vector registers (float addition is not reordered without them); each
// holds at most a block's share of the squares, well within float precision for a level
// estimate. They are added up in pairs, so the total waits on three additions, not eight.
double sumOfSquares (const juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();
    float lanes[8] {};
    double rest = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        int j = 0;
        for (; j + 8 <= n; j += 8)
            for (int k = 0; k < 8; ++k)
                lanes[k] += x[j + k] * x[j + k];
        for (; j < n; ++j)
            rest += (double) x[j] * (double) x[j];
    }
    double pairs[4];
    for (int k = 0; k < 4; ++k)
        pairs[k] = (double) lanes[k] + (double) lanes[k + 4];
    return ((pairs[0] + pairs[2]) + (pairs[1] + pairs[3])) + rest;
}

} // namespace

void LevelMatcher::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void LevelMatcher::reset (double power, float gain)
{
    inPower = outPower = power;
    matchGain = gain;
    blockInputSum = 0.0;
}

void LevelMatcher::measureInput (const juce::AudioBuffer<float>& buffer)
{
    blockInputSum = buffer.hasBeenCleared() ? 0.0 : sumOfSquares (buffer);
}

void LevelMatcher::expectLoudnessChange (double powerRatio)
{
    outPower = juce::jmax (outPower * powerRatio, outputFloor);
}

void LevelMatcher::apply (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const bool cleared = buffer.hasBeenCleared();

    // The means of the two blocks' squares: the count's reciprocal is kept, as block lengths
    // rarely change, so the block's chain of work to its gain holds no division for them.
    const int count = juce::jmax (1, juce::jmin (buffer.getNumChannels(), 2) * numSamples);
    if (count != meanCount)
    {
        meanCount = count;
        meanScale = 1.0 / count;
    }
    const double msIn = blockInputSum * meanScale;
    const double msOut = cleared ? 0.0 : sumOfSquares (buffer) * meanScale;

    // Silence freezes the trackers; so does a block that measured as infinite or not a
    // number, which would otherwise stay in them for good.
    if (msIn > inputFloor && msOut > outputFloor && std::isfinite (msIn) && std::isfinite (msOut))
    {
        const double a = 1.0 - trackerDecay.forBlock (numSamples, trackerSeconds * sampleRate);
        inPower += a * (msIn - inPower);
        outPower += a * (msOut - outPower);
    }

    const double ratio = juce::jlimit (minPowerRatio, maxPowerRatio, inPower / juce::jmax (outPower, outputFloor));
    const float target = (float) std::sqrt (ratio);

    // Close to its target (nearly always) the gain glides at its plain 60 ms, and neither the
    // log of the distance nor the exp of the glide need working out for the block.
    const double to = (double) juce::jmax (target, 1e-6f);
    const double from = (double) juce::jmax (matchGain, 1e-6f);
    double b = 0.0;
    if (to > from * surelyNearBelow && to < from * surelyNearAbove)
    {
        b = nearGainDecay.forBlock (numSamples, gainSeconds * sampleRate);
    }
    else
    {
        const double distance = std::abs (std::log (to / from));
        const double d = juce::jlimit (0.0, 1.0, (distance - nearNepers) / speedUpSpanNepers);
        b = std::exp (-(1.0 + maxSpeedUp * d) * numSamples / (gainSeconds * sampleRate));
    }
    const float newGain = matchGain + (target - matchGain) * (float) (1.0 - b);

    if (numSamples >= 1 && ! cleared && (newGain != 1.0f || matchGain != 1.0f))
    {
        // Each sample's gain is worked out from its index, not accumulated, so the loop has
        // no carried dependency and runs on vector registers.
        const float start = matchGain;
        const float step = (newGain - matchGain) / (float) numSamples;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float* y = buffer.getWritePointer (ch);
            for (int j = 0; j < numSamples; ++j)
                y[j] *= start + (float) j * step;
        }
    }
    matchGain = newGain;
}
