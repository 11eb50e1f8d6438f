#include "Stage.h"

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
constexpr double mixSeconds = 0.02;         // the stage mix glides with 20 ms
constexpr float fullyWet = 0.9999f;
} // namespace

void Stage::prepareBase (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    inPower = initialPower;
    outPower = initialPower;
    matchGain = 1.0f;
    dryBuffer.setSize (2, blockSize);
    mixSmoothed = mixParam != nullptr ? mixParam->load() : 1.0f;
}

void Stage::processMatched (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int measured = juce::jmin (numChannels, 2);
    const bool wasClear = buffer.hasBeenCleared();

    dryBuffer.setSize (measured, numSamples, false, false, true);
    for (int ch = 0; ch < measured; ++ch)
    {
        if (wasClear)
            dryBuffer.clear (ch, 0, numSamples);
        else
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }

    auto sumOfSquares = [&]
    {
        double sum = 0.0;
        for (int ch = 0; ch < measured; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);
            for (int j = 0; j < numSamples; ++j)
                sum += (double) x[j] * (double) x[j];
        }
        return sum;
    };

    const double sumIn = (numChannels >= 1 && numSamples >= 1) ? sumOfSquares() : 0.0;

    process (buffer);

    const double count = juce::jmax (1.0, (double) measured * numSamples);
    const double msIn = sumIn / count;
    const double msOut = sumOfSquares() / count;

    // Silence freezes the trackers; so does a block that measured as infinite or not a
    // number, which would otherwise stay in them for good.
    if (msIn > inputFloor && msOut > outputFloor && std::isfinite (msIn) && std::isfinite (msOut))
    {
        const double a = 1.0 - std::exp (-numSamples / (trackerSeconds * sampleRate));
        inPower += a * (msIn - inPower);
        outPower += a * (msOut - outPower);
    }

    const double ratio = juce::jlimit (minPowerRatio, maxPowerRatio, inPower / juce::jmax (outPower, outputFloor));
    const float target = (float) std::sqrt (ratio);

    const double distance = std::abs (std::log ((double) juce::jmax (target, 1e-6f) / (double) juce::jmax (matchGain, 1e-6f)));
    const double d = juce::jlimit (0.0, 1.0, (distance - nearNepers) / speedUpSpanNepers);
    const double b = std::exp (-(1.0 + maxSpeedUp * d) * numSamples / (gainSeconds * sampleRate));
    const float newGain = matchGain + (target - matchGain) * (float) (1.0 - b);

    if (numChannels >= 1 && numSamples >= 1 && ! buffer.hasBeenCleared())
    {
        const float step = (newGain - matchGain) / (float) numSamples;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* y = buffer.getWritePointer (ch);
            for (int j = 0; j < numSamples; ++j)
                y[j] *= matchGain + (float) j * step;
        }
    }
    matchGain = newGain;

    const float mix = mixParam != nullptr ? mixParam->load() : 1.0f;
    if (mix > fullyWet && mixSmoothed > fullyWet)
    {
        mixSmoothed = 1.0f;
        return;
    }

    if (numSamples < 1)
        return;

    const float k = (float) (1.0 - std::exp (-1.0 / (mixSeconds * sampleRate)));
    float* wet0 = measured >= 1 ? buffer.getWritePointer (0) : nullptr;
    float* wet1 = measured >= 2 ? buffer.getWritePointer (1) : nullptr;
    const float* dry0 = measured >= 1 ? dryBuffer.getReadPointer (0) : nullptr;
    const float* dry1 = measured >= 2 ? dryBuffer.getReadPointer (1) : nullptr;

    for (int j = 0; j < numSamples; ++j)
    {
        mixSmoothed += (mix - mixSmoothed) * k;
        if (wet0 != nullptr) wet0[j] = dry0[j] + (wet0[j] - dry0[j]) * mixSmoothed;
        if (wet1 != nullptr) wet1[j] = dry1[j] + (wet1[j] - dry1[j]) * mixSmoothed;
    }
}
