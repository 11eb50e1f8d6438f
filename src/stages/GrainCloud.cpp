#include "GrainCloud.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Back into 0..wrap after a step past its end; the subtraction is exact, fmod covers an
// increment longer than the whole recording.
double wrapPast (double p, double wrap)
{
    p -= wrap;
    return p < wrap ? p : std::fmod (p, wrap);
}

// The Hann window times the grain's gain for its next count samples, and its window turned on
// by count samples. Four rotations run side by side, each turning by four samples at a time, so
// no sample waits for the one before it; all four restart from the grain's own cosine and sine.
void fillWindow (Grain& grain, float* __restrict window, int count)
{
    const double c1 = grain.stepCos, s1 = grain.stepSin;
    const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * c1 * s1;
    const double c4 = c2 * c2 - s2 * s2, s4 = 2.0 * c2 * s2;

    double c[4], s[4];
    c[0] = grain.windowCos;
    s[0] = grain.windowSin;
    c[1] = c[0] * c1 - s[0] * s1;
    s[1] = s[0] * c1 + c[0] * s1;
    c[2] = c[0] * c2 - s[0] * s2;
    s[2] = s[0] * c2 + c[0] * s2;
    c[3] = c[1] * c2 - s[1] * s2;
    s[3] = s[1] * c2 + c[1] * s2;

    const double half = 0.5 * (double) grain.gain;
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        double nextCos[4], nextSin[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            window[k + lane] = (float) (half - half * c[lane]);
            nextCos[lane] = c[lane] * c4 - s[lane] * s4;
            nextSin[lane] = s[lane] * c4 + c[lane] * s4;
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            c[lane] = nextCos[lane];
            s[lane] = nextSin[lane];
        }
    }
    const int rest = count - k;
    for (int lane = 0; lane < rest; ++lane)
        window[k + lane] = (float) (half - half * c[lane]);
    grain.windowCos = c[rest];
    grain.windowSin = s[rest];
}

// Adds count samples read at a fixed fraction between src[stride * k] and src[stride * k + 1],
// weighted by the window: the whole-number increments, where the fraction never changes.
template <int stride>
void addFixedRun (const float* __restrict srcL, const float* __restrict srcR, float frac, const float* __restrict window,
                  float* __restrict outL, float* __restrict outR, int count)
{
    const float near = 1.0f - frac;
    if (outR != nullptr)
    {
        for (int k = 0; k < count; ++k)
        {
            outL[k] += (near * srcL[stride * k] + frac * srcL[stride * k + 1]) * window[k];
            outR[k] += (near * srcR[stride * k] + frac * srcR[stride * k + 1]) * window[k];
        }
    }
    else
    {
        for (int k = 0; k < count; ++k)
            outL[k] += (near * srcL[stride * k] + frac * srcL[stride * k + 1]) * window[k];
    }
}

// Adds count samples read from position p on, stepping by increment, weighted by the window;
// every index read is below the buffer's end. Returns the position after them.
double addVaryingRun (const float* __restrict bufL, const float* __restrict bufR, double p, double increment,
                      const float* __restrict window, float* __restrict outL, float* __restrict outR, int count)
{
    if (outR != nullptr)
    {
        for (int k = 0; k < count; ++k)
        {
            const int i = (int) p;
            const float frac = (float) (p - i);
            const float near = 1.0f - frac;
            outL[k] += (near * bufL[i] + frac * bufL[i + 1]) * window[k];
            outR[k] += (near * bufR[i] + frac * bufR[i + 1]) * window[k];
            p += increment;
        }
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            const int i = (int) p;
            const float frac = (float) (p - i);
            outL[k] += ((1.0f - frac) * bufL[i] + frac * bufL[i + 1]) * window[k];
            p += increment;
        }
    }
    return p;
}

// True when none of the count samples from chunk time from on reads an index that is only
// recorded later in the chunk, so that the buffer as it stands after recording serves them all.
// The grain's distance behind the newest sample changes linearly, and both conditions on it are
// linear, so the first and last sample decide; a sample of margin covers rounding.
bool readsSettled (const Grain& grain, const GrainRecorder& recorder, int from, int count)
{
    const int written = recorder.chunkWritten;
    if (from >= written)
        return true;
    const int last = std::min (from + count, written) - 1;

    const double wrap = recorder.length;
    double behind = recorder.chunkStart + from - grain.position;
    if (behind < 0.0)
        behind += wrap;
    if (behind >= wrap)
        behind -= wrap;
    const double behindLast = behind + (last - from) * (1.0 - grain.increment);

    // Behind the newest sample by more than the interpolation's reach...
    const bool notAhead = behind > 1.0 && behindLast > 1.0;
    // ...and not so far that the index comes round to samples still to be recorded.
    const double roundTo = wrap - written - 1.0;
    const bool notRoundAgain = behind - from < roundTo && behindLast - last < roundTo;
    return notAhead && notRoundAgain;
}
} // namespace

void GrainRecorder::prepare (int numSamples)
{
    length = std::max (numSamples, 0);
    bufferL.assign ((size_t) length, 0.0f);
    bufferR.assign ((size_t) length, 0.0f);
    writeIndex = 0;
    chunkStart = 0;
    chunkWritten = 0;
}

void GrainRecorder::record (const float* left, const float* right, int count)
{
    assert (count >= 0 && count <= chunkLimit());
    chunkStart = writeIndex;
    chunkWritten = count;

    // Up to the buffer's end, then from its start.
    const int first = std::min (count, length - writeIndex);
    const int second = count - first;
    auto keepAndWrite = [&] (std::vector<float>& buffer, std::array<float, maxChunk>& previous, const float* input)
    {
        std::copy_n (buffer.begin() + writeIndex, first, previous.begin());
        std::copy_n (buffer.begin(), second, previous.begin() + first);
        std::copy_n (input, first, buffer.begin() + writeIndex);
        std::copy_n (input + first, second, buffer.begin());
    };
    keepAndWrite (bufferL, previousL, left);
    if (right != nullptr)
        keepAndWrite (bufferR, previousR, right);

    writeIndex += count;
    if (writeIndex >= length)
        writeIndex -= length;
}

void windowStep (int length, double& stepCos, double& stepSin)
{
    const double turn = twoPi / length;
    stepCos = std::cos (turn);
    stepSin = std::sin (turn);
}

void startGrain (Grain& grain, double position, double increment, int length, float gain,
                 double stepCos, double stepSin, const GrainRecorder& recorder)
{
    const double wrap = recorder.length;
    if (position < 0.0)
        position += wrap;
    // A position a hair below zero can round up to the full length.
    if (position >= wrap)
        position -= wrap;
    if (! (position >= 0.0 && position < wrap))
    {
        position = std::fmod (position, wrap);
        if (position < 0.0)
            position += wrap;
        if (! (position < wrap))
            position = 0.0;
    }

    grain.active = true;
    grain.position = position;
    grain.increment = increment;
    grain.age = 0;
    grain.length = std::max (length, 1);
    grain.gain = gain;
    grain.windowCos = 1.0;
    grain.windowSin = 0.0;
    grain.stepCos = stepCos;
    grain.stepSin = stepSin;
}

void renderGrain (Grain& grain, const GrainRecorder& recorder, float* left, float* right, int from, int to)
{
    const int count = std::min (to - from, grain.length - grain.age);
    assert (count <= GrainRecorder::maxChunk);
    if (count > 0)
    {
        float window[GrainRecorder::maxChunk];
        fillWindow (grain, window, count);

        const int length = recorder.length;
        const double wrap = length;
        const double increment = grain.increment;
        const float* bufL = recorder.bufferL.data();
        const float* bufR = recorder.bufferR.data();
        float* outL = left + from;
        float* outR = right != nullptr ? right + from : nullptr;
        const bool settled = readsSettled (grain, recorder, from, count);

        double p = grain.position;
        int k = 0;
        while (k < count)
        {
            // Runs that stay clear of the buffer's end, where the next index is the one after.
            if (settled)
            {
                const int i0 = (int) p;
                int run = 0;
                if (increment == 1.0 || increment == 2.0)
                {
                    const int stride = (int) increment;
                    if (i0 + 1 < length)
                        run = std::min (count - k, (length - 2 - i0) / stride + 1);
                    if (run > 0)
                    {
                        const float frac = (float) (p - i0);
                        if (stride == 1)
                            addFixedRun<1> (bufL + i0, bufR + i0, frac, window + k, outL + k, outR != nullptr ? outR + k : nullptr, run);
                        else
                            addFixedRun<2> (bufL + i0, bufR + i0, frac, window + k, outL + k, outR != nullptr ? outR + k : nullptr, run);
                        p += (double) (run * stride);
                    }
                }
                else
                {
                    // Whole steps before the position reaches the last index; rounding in the
                    // running sum stays far inside the one step this leaves spare.
                    const double room = (wrap - 1.0 - p) / increment;
                    if (room >= 1.0)
                        run = (int) std::min (room, (double) (count - k));
                    if (run > 0)
                        p = addVaryingRun (bufL, bufR, p, increment, window + k, outL + k, outR != nullptr ? outR + k : nullptr, run);
                }
                if (run > 0)
                {
                    k += run;
                    if (p >= wrap)
                        p = wrapPast (p, wrap);
                    continue;
                }
            }

            // One sample at a time: across the buffer's end, or where the chunk's recording
            // overtakes what the grain reads.
            const int i0 = (int) p;
            const int i1 = i0 + 1 < length ? i0 + 1 : 0;
            const float frac = (float) (p - i0);
            const int t = from + k;
            const float l0 = settled ? bufL[i0] : recorder.heldAt (0, i0, t);
            const float l1 = settled ? bufL[i1] : recorder.heldAt (0, i1, t);
            outL[k] += ((1.0f - frac) * l0 + frac * l1) * window[k];
            if (outR != nullptr)
            {
                const float r0 = settled ? bufR[i0] : recorder.heldAt (1, i0, t);
                const float r1 = settled ? bufR[i1] : recorder.heldAt (1, i1, t);
                outR[k] += ((1.0f - frac) * r0 + frac * r1) * window[k];
            }
            p += increment;
            if (p >= wrap)
                p = wrapPast (p, wrap);
            ++k;
        }
        grain.position = p;
        grain.age += count;
    }
    if (grain.age >= grain.length)
        grain.active = false;
}
