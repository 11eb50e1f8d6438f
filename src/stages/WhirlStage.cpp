#include "WhirlStage.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace
{
constexpr double lineSeconds = 0.03;          // 30 ms of delay line per channel
constexpr double fixedTapSeconds = 0.006;     // the fixed tap sits 6 ms back
constexpr double centreOffsetSeconds = 0.0009; // the swept tap centres 0.9 ms behind it, at 6.9 ms,
                                              // so at depth 0 the two taps still form a comb
constexpr float minRateHz = 0.02f;
constexpr float rateSpan = 400.0f;            // Rate 0..1 spans 0.02 Hz to 8 Hz exponentially
constexpr float maxFeedback = 0.85f;          // keeps the swept tap's loop well short of ringing
constexpr float wetGain = 0.6f;
constexpr float dryGain = 0.4f;
constexpr double minTempo = 30.0, maxTempo = 300.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Synced: one sweep cycle per table entry of beats at the host tempo.
float syncedRateHz (float beatChoice, double hostBpm)
{
    const auto index = (size_t) std::lroundf (juce::jlimit (0.0f, 7.0f, beatChoice));
    const double tempo = juce::jlimit (minTempo, maxTempo, hostBpm);
    return (float) (tempo / (molvaneBeatTable[index] * 60.0));
}
} // namespace

void WhirlStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
    bufferLength = samplesFor (lineSeconds, newSampleRate, maxBufferSamples);
    bufferL.assign ((size_t) bufferLength, 0.0f);
    bufferR.assign ((size_t) bufferLength, 0.0f);
}

void WhirlStage::reset()
{
    writeIndex = 0;
    lfoPhase = 0.0;
    feedbackL = 0.0f;
    feedbackR = 0.0f;
}

// Linear interpolation at a fractional position, wrapped into the line.
float WhirlStage::readLine (const std::vector<float>& line, double position) const
{
    while (position < 0.0)
        position += bufferLength;
    // A position a hair below zero can round up to the full length when wrapped.
    if (position >= bufferLength)
        position -= bufferLength;

    const int i0 = (int) position;
    const int i1 = i0 + 1 < bufferLength ? i0 + 1 : 0;
    const float frac = (float) (position - i0);
    return (1.0f - frac) * line[(size_t) i0] + frac * line[(size_t) i1];
}

void WhirlStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (bufferLength < 1)
        return; // not prepared

    const bool isSynced = synced();
    const float rate = control (0, context);
    const float depth = control (1, context);
    const float feedback = control (2, context) * maxFeedback;

    const float rateHz = isSynced ? syncedRateHz (beatChoice(), context.bpm) : std::pow (rateSpan, rate) * minRateHz;

    const double phaseStep = rateHz * twoPi / stageRate;
    const double maxDelay = bufferLength - 2;
    // The fixed tap stays inside the line even when a rate beyond the line's limit shortened it.
    const double fixedDelay = juce::jmin (fixedTapSeconds * stageRate, maxDelay);
    const double centreDelay = centreOffsetSeconds * stageRate + fixedDelay;
    const double sweepWidth = depth * fixedDelay;

    auto advance = [&]
    {
        if (++writeIndex >= bufferLength)
            writeIndex = 0;
        lfoPhase += phaseStep;
        if (lfoPhase > twoPi)
            lfoPhase -= twoPi;
    };

    if (numChannels == 0)
    {
        for (int j = 0; j < numSamples; ++j)
            advance();
        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int j = 0; j < numSamples; ++j)
    {
        const double s = std::sin (lfoPhase);
        double delay = centreDelay + s * sweepWidth;
        if (delay < 1.0) delay = 1.0;
        if (delay > maxDelay) delay = maxDelay;

        const double fixedRead = writeIndex - fixedDelay;
        const double sweptRead = writeIndex - delay;

        // One channel's line: write the input plus the swept tap's feedback, read both taps.
        auto whirlSample = [&] (float x, std::vector<float>& line, float& feedbackState)
        {
            line[(size_t) writeIndex] = feedbackState * feedback + x;
            const float fixedTap = readLine (line, fixedRead);
            const float sweptTap = readLine (line, sweptRead);
            feedbackState = sweptTap;
            return (fixedTap - sweptTap) * wetGain + x * dryGain;
        };

        left[j] = whirlSample (left[j], bufferL, feedbackL);
        if (right != nullptr)
            right[j] = whirlSample (right[j], bufferR, feedbackR);

        advance();
    }
}
