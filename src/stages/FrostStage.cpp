#include "FrostStage.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double captureSeconds = 2.0;        // the buffer holds the last two seconds
constexpr float freezeThreshold = 0.1f;       // Freeze at or above this stops the recording
constexpr double warmUpSeconds = 0.5;         // ...once this much audible input is recorded
constexpr float audibleLevel = 0.0001f;       // left-channel magnitude that counts as heard
constexpr double baseGrainSeconds = 0.12;     // grain length at Smear 0
constexpr double smearSeconds = 0.3;          // added to length and scatter at Smear 1
constexpr double baseJitterSeconds = 0.02;    // start scatter at Smear 0
constexpr int minGrainSamples = 2400;
constexpr int grainsPerLength = 4;            // a new grain every quarter length: ~4 overlap
constexpr double readBehindSamples = 480.0;   // grains start at least this far behind the newest sample
constexpr float maxShimmerShare = 0.5f;       // at Shimmer 1 half the grains go up an octave
constexpr double plainIncrement = 1.0;        // recorded samples per output sample
constexpr double octaveIncrement = 2.0;
constexpr float plainGain = 0.75f;
constexpr float octaveGain = 0.45f;
} // namespace

void FrostStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
    recorder.prepare (samplesFor (captureSeconds, newSampleRate, maxBufferSamples));
}

void FrostStage::reset()
{
    cloud.clear();
    recorder.rewind();
    lastWritten = 0;
    spawnCountdown = 0;
    heardCount = 0;
}

int FrostStage::samplesToRecord (const float* left, int count, bool frozen, int warmUp)
{
    if (! frozen)
    {
        int heard = 0;
        for (int i = 0; i < count; ++i)
            heard += std::abs (left[i]) > audibleLevel ? 1 : 0;
        heardCount = (int) juce::jmin ((juce::int64) heardCount + heard, (juce::int64) std::numeric_limits<int>::max());
        return count;
    }

    // A freeze only takes hold once there is something worth holding.
    int recorded = 0;
    while (recorded < count && heardCount < warmUp)
    {
        if (std::abs (left[recorded]) > audibleLevel)
            ++heardCount;
        ++recorded;
    }
    return recorded;
}

void FrostStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || recorder.length < 1)
        return;

    const float freeze = control (0, context);
    const float smear = control (1, context);
    const float shimmerChance = control (2, context) * maxShimmerShare;

    const bool frozen = freeze >= freezeThreshold;
    const double s = smear * smearSeconds;
    const int rawLength = samplesFor (baseGrainSeconds + s, stageRate);
    const int grainLength = juce::jmax (rawLength, minGrainSamples);
    const int spawnInterval = juce::jmax (rawLength / grainsPerLength, 1);
    const double wrap = (double) recorder.length;
    // Within the buffer, which only a rate beyond its limit could make it leave.
    const double jitterRange = juce::jmin ((s + baseJitterSeconds) * stageRate, wrap);
    const int warmUp = samplesFor (warmUpSeconds, stageRate);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const int chunk = recorder.chunkLimit();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        float* chunkL = left + start;
        float* chunkR = right != nullptr ? right + start : nullptr;

        // Each recorded sample goes in before the grains read, so they can reach it at once.
        const int recorded = samplesToRecord (chunkL, n, frozen, warmUp);
        recorder.record (chunkL, chunkR, recorded);
        juce::FloatVectorOperations::clear (chunkL, n);
        if (chunkR != nullptr)
            juce::FloatVectorOperations::clear (chunkR, n);

        // A grain starts behind the newest sample recorded by its first sample and sounds in it.
        int due = 0, rendered = 0;
        for (;;)
        {
            const int wait = juce::jmax (spawnCountdown, 1) - 1;
            if (due + wait >= n)
            {
                spawnCountdown -= n - due;
                break;
            }
            const int startAt = due + wait;
            cloud.render (recorder, chunkL, chunkR, rendered, startAt);
            rendered = startAt;
            if (auto* grain = cloud.freeGrain())
            {
                if (recorded > 0)
                    lastWritten = recorder.indexAt (juce::jmin (startAt, recorded - 1));
                double position = lastWritten - (readBehindSamples + random.nextDouble() * jitterRange);
                while (position < 0.0)
                    position += wrap;
                const bool octaveUp = shimmerChance > random.nextFloat();
                cloud.start (*grain, position, octaveUp ? octaveIncrement : plainIncrement, grainLength,
                             octaveUp ? octaveGain : plainGain, recorder);
            }
            spawnCountdown = spawnInterval;
            due = startAt + 1;
        }
        cloud.render (recorder, chunkL, chunkR, rendered, n);
        if (recorded > 0)
            lastWritten = recorder.indexAt (recorded - 1);
    }
}
