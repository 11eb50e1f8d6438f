#include "GranuleStage.h"

#include "parameters/Mappings.h"

#include <cmath>

namespace
{
constexpr double recordSeconds = 2.0;      // the recording holds the last two seconds
constexpr int minGrainSamples = 64;        // floor for very low sample rates
constexpr double nearGap = 4.0;            // grains start at least 4 samples behind the newest sample
constexpr float outputGain = 0.8f;         // two overlapping Hann grains sum to one; leave headroom
constexpr float grainGain = 1.0f;          // the output gain is applied to the sum instead

// Grain length in seconds: a note value of the host tempo when synced, else the Size control.
double grainSeconds (bool synced, float beatChoice, double hostBpm, float size)
{
    if (synced)
    {
        const int index = molvane::params::choiceIndex (beatChoice, (int) molvane::params::granuleBeatTable.size());
        return molvane::params::granuleBeats (index) * 60.0 / molvane::params::stageTempo (hostBpm);
    }
    return molvane::params::grainSeconds (size);
}
} // namespace

void GranuleStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
    recorder.prepare (samplesFor (recordSeconds, newSampleRate, maxBufferSamples));
}

void GranuleStage::reset()
{
    recorder.rewind();
    spawnCountdown = 0;
    behind = -1.0;
    cloud.clear();
}

void GranuleStage::advanceHead (int samples, const HeadBand& band)
{
    // Each sample the recording moves on by one and the head by its speed.
    const double step = 1.0 - band.speed;
    auto inBand = [&band] (double b) { return b >= nearGap && b <= band.far; };

    while (samples > 0)
    {
        if (inBand (behind))
        {
            // The samples that keep the head inside its band, in one go.
            double room = (double) samples;
            if (step < 0.0)
                room = (behind - nearGap) / -step;
            else if (step > 0.0)
                room = (band.far - behind) / step;
            int inside = room < (double) samples ? (int) room : samples;
            while (inside > 0 && ! inBand (behind + inside * step))
                --inside;
            behind += inside * step;
            samples -= inside;
            if (samples == 0)
                break;
        }

        // One sample that takes the head out of its band (or starts outside it): wrapped into
        // the recording, then brought back in from the other end of the band.
        double b = (behind + 1.0) - band.speed;
        if (b < 0.0)
            b = std::fmod (b, band.length) + band.length;
        b = std::fmod (b, band.length);
        if (! inBand (b))
            b = std::fmod (std::fmod (b - nearGap, band.span) + band.span, band.span) + nearGap;
        behind = b;
        --samples;
    }
}

void GranuleStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || recorder.length < 1)
        return;

    const bool isSynced = synced();
    const float size = control (0, context);
    const float scan = control (1, context);
    const float pitch = control (2, context);

    const double scanSpeed = molvane::params::grainScanSpeed (scan);
    const double semitones = molvane::params::grainSemitones (pitch);
    if (semitones != semitonesFor)
    {
        semitonesFor = semitones;
        pitchRatio = std::pow (2.0, semitones / 12.0);
    }

    const int rawLength = samplesFor (grainSeconds (isSynced, beatChoice(), context.bpm, size), stageRate);
    const int grainLength = rawLength < minGrainSamples ? minGrainSamples : juce::jmin (rawLength, recorder.length / 2);
    const int spawnInterval = grainLength / 2;

    // The read head stays between nearGap and far samples behind the newest sample; far keeps
    // a whole grain clear of the oldest audio, which is the next to be overwritten.
    const double length = recorder.length;
    const double far = length - grainLength - nearGap;
    const HeadBand band { scanSpeed, far, juce::jmax (1.0, far - nearGap), length };

    // The pitch applies to grains already playing too, so a Pitch change bends them.
    for (auto& grain : cloud.grains)
        grain.increment = pitchRatio;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const int chunk = recorder.chunkLimit();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        float* chunkL = left + start;
        float* chunkR = right != nullptr ? right + start : nullptr;

        // Each sample is recorded before the grains read, so they can reach it at once.
        recorder.record (chunkL, chunkR, n);
        juce::FloatVectorOperations::clear (chunkL, n);
        if (chunkR != nullptr)
            juce::FloatVectorOperations::clear (chunkR, n);

        // A grain starts where the head stands at its first sample and sounds in that sample.
        int due = 0, headDone = 0, rendered = 0;
        for (;;)
        {
            const int wait = juce::jmax (spawnCountdown, 1) - 1;
            if (due + wait >= n)
            {
                spawnCountdown -= n - due;
                break;
            }
            const int startAt = due + wait;
            advanceHead (startAt + 1 - headDone, band);
            headDone = startAt + 1;
            cloud.render (recorder, chunkL, chunkR, rendered, startAt);
            rendered = startAt;
            if (auto* grain = cloud.freeGrain())
                cloud.start (*grain, recorder.indexAt (startAt) - behind, pitchRatio, grainLength, grainGain, recorder);
            spawnCountdown = spawnInterval;
            due = startAt + 1;
        }
        advanceHead (n - headDone, band);
        cloud.render (recorder, chunkL, chunkR, rendered, n);

        juce::FloatVectorOperations::multiply (chunkL, outputGain, n);
        if (chunkR != nullptr)
            juce::FloatVectorOperations::multiply (chunkR, outputGain, n);
    }
}
