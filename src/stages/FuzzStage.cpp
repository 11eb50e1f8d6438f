#include "FuzzStage.h"

#include "parameters/Mappings.h"

#include <cmath>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define MOLVANE_FUZZ_SSE2 1
#else
 #define MOLVANE_FUZZ_SSE2 0
#endif

namespace
{
constexpr double negativeSlope = 1.25;          // the negative half clips harder: even harmonics
constexpr double positiveSlope = 0.85;
constexpr float octaveAmount = 1.8f;            // rectified excess over the envelope, times Octave
constexpr float lowsIntoClipper = 0.4f;         // the lows are driven only a little ...
constexpr float lowsClean = 0.5f;               // ... and added back clean after the clipper
constexpr float outputLevel = 0.9f;
constexpr float lowSplitRadPerSec = 1382.3008f; // 2 pi x 220 Hz
constexpr float envelopeRadPerSec = 125.66371f; // 2 pi x 20 Hz, applied linearly per sample
constexpr float dcBlockRadPerSec = 75.398224f;  // 2 pi x 12 Hz
constexpr float driveChangeThreshold = 0.001f;

// Five-point Gauss-Hermite quadrature for the expected squared clipper output.
constexpr double hermiteNodes[] { -2.0201828705, -0.9585724646, 0.0, 0.9585724646, 2.0201828705 };
constexpr double hermiteWeights[] { 0.0199532421, 0.3936193232, 0.9453087205, 0.3936193232, 0.0199532421 };
constexpr double sqrtTwo = 1.41421356237;
constexpr double sqrtPi = 1.77245385091;
constexpr double powerFloor = 1e-9;
constexpr double expectationFloor = 1e-12;

// The clipper's tanh, worked out in double so that it comes out as the float nearest the true
// value: tanh (a) = E / (E + 2) with E = expm1 (2a). E starts as expm1 of 2a / 32 by its series
// (eight terms) and is doubled in argument five times, expm1 (2z) = expm1 (z) (expm1 (z) + 2):
// only multiplications and additions, no cancellation near zero, and both channels side by side.
constexpr float tanhLimit = 9.2f;               // from here up tanh rounds to 1 in float
constexpr int tanhDoublings = 5;
constexpr double tanhStartScale = 2.0 / (1 << tanhDoublings);
constexpr double expm1Series[] { 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040, 1.0 / 40320 };

// tanh of a magnitude, from z = magnitude x tanhStartScale; Value is a double or a pair of them.
template <typename Value>
Value tanhFromScaled (Value z)
{
    // The series in pairs of terms, so its steps do not all wait on one another.
    const auto* c = expm1Series;
    const Value z2 = z * z;
    const Value z4 = z2 * z2;
    const Value terms03 = (c[0] + c[1] * z) + z2 * (c[2] + c[3] * z);
    const Value terms47 = (c[4] + c[5] * z) + z2 * (c[6] + c[7] * z);
    Value e = (terms03 + z4 * terms47) * z;

    for (int k = 0; k < tanhDoublings; ++k)
        e = e * (e + 2.0);
    return e / (e + 2.0);
}

#if MOLVANE_FUZZ_SSE2
// Two doubles side by side: the clipper's arithmetic for both channels at once.
struct DoublePair
{
    DoublePair (double value) : v (_mm_set1_pd (value)) {}
    DoublePair (__m128d value) : v (value) {}
    __m128d v;
};
inline DoublePair operator+ (DoublePair a, DoublePair b) { return _mm_add_pd (a.v, b.v); }
inline DoublePair operator* (DoublePair a, DoublePair b) { return _mm_mul_pd (a.v, b.v); }
inline DoublePair operator/ (DoublePair a, DoublePair b) { return _mm_div_pd (a.v, b.v); }

// Lanes 0 and 1 hold the left and the right channel.
inline __m128 pairOf (float left, float right) { return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)); }

inline __m128 clipTanhLanes (__m128 x)
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 magnitude = _mm_min_ps (_mm_set1_ps (tanhLimit), _mm_andnot_ps (signBit, x)); // keeps a NaN
    const DoublePair z = DoublePair (_mm_cvtps_pd (magnitude)) * tanhStartScale;
    const __m128 t = _mm_cvtpd_ps (tanhFromScaled (z).v);
    return _mm_or_ps (t, _mm_and_ps (signBit, x));
}

// Four values: lanes 0, 1 and lanes 2, 3 in turn.
inline __m128 clipTanhQuad (__m128 x)
{
    return _mm_movelh_ps (clipTanhLanes (x), clipTanhLanes (_mm_movehl_ps (x, x)));
}
#else
inline float clipTanhOne (float x)
{
    const float magnitude = std::abs (x);
    const double z = (double) (tanhLimit < magnitude ? tanhLimit : magnitude) * tanhStartScale; // keeps a NaN
    return std::copysign ((float) tanhFromScaled (z), x);
}
#endif
} // namespace

std::array<float, 2> FuzzStage::clipTanh (std::array<float, 2> values)
{
#if MOLVANE_FUZZ_SSE2
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, clipTanhLanes (pairOf (values[0], values[1])));
    return { lanes[0], lanes[1] };
#else
    return { clipTanhOne (values[0]), clipTanhOne (values[1]) };
#endif
}

void FuzzStage::prepareEffect (double newSampleRate, int)
{
    stageRate = newSampleRate;
    lowSplitCoef = std::exp (-lowSplitRadPerSec / (float) stageRate);
    toneFor = -1.0f;
}

void FuzzStage::reset()
{
    channels = {};
    previousDrive = -1.0f;
}

double FuzzStage::expectedSquaredOutput (double rms, double drive)
{
    double sum = 0.0;
    for (size_t i = 0; i < std::size (hermiteNodes); ++i)
    {
        const double x = hermiteNodes[i] * rms * sqrtTwo;
        const double g = std::tanh ((x < 0.0 ? negativeSlope : positiveSlope) * drive * x);
        sum += hermiteWeights[i] * g * g;
    }
    return sum / sqrtPi;
}

// The matcher measures the output only after the block; predicting the loudness change of
// the clipper here keeps a drive jump from coming through at the wrong level for a while.
void FuzzStage::compensateDriveChange (float drive)
{
    if (previousDrive > 0.0f && std::abs (drive - previousDrive) > driveChangeThreshold)
    {
        const double rms = std::sqrt (juce::jmax (levelMatcher().inputPower(), powerFloor));
        const double before = expectedSquaredOutput (rms, previousDrive);
        if (before > expectationFloor)
            levelMatcher().expectLoudnessChange (expectedSquaredOutput (rms, drive) / before);
    }
    previousDrive = drive;
}

// The block's settings, worked out once.
struct FuzzStage::Coefficients
{
    float lowCoef, lowGain, envCoef, octave, drive, dcCoef, toneCoef, toneGain;
};

void FuzzStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const float driveAmount = control (0, context);
    const float octave = control (1, context);
    const float tone = control (2, context);

    const float drive = molvane::params::fuzzDrive (driveAmount);
    compensateDriveChange (drive);

    const float fs = (float) stageRate;
    if (tone != toneFor)
    {
        toneFor = tone;
        toneFilterCoef = std::exp (-juce::MathConstants<float>::twoPi * molvane::params::fuzzToneHz (tone) / fs);
    }
    const Coefficients k { lowSplitCoef, 1.0f - lowSplitCoef, envelopeRadPerSec / fs, octave, drive,
                           1.0f - dcBlockRadPerSec / fs, toneFilterCoef, 1.0f - toneFilterCoef };

    const int numChannels = buffer.getNumChannels();
    if (numChannels >= 2)
        run<true> (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), k);
    else if (numChannels == 1)
        run<false> (buffer.getWritePointer (0), nullptr, buffer.getNumSamples(), k);
}

#if MOLVANE_FUZZ_SSE2
// Both channels run side by side in lanes 0 and 1; without a right channel its lane runs on
// silence and its state is left as it was. The block goes in slices: the filters before the
// clipper run through one slice sample by sample, the clipper takes its values four at a time,
// and the filters after it run through the slice in the same loop as the filters before it
// run through the next one, so the two chains of filter states overlap.
template <bool stereo>
void FuzzStage::run (float* left, float* right, int numSamples, const Coefficients& k)
{
    auto& l = channels[0];
    auto& r = channels[1];
    __m128 lowState = pairOf (l.lowState, r.lowState);
    __m128 envelope = pairOf (l.envelope, r.envelope);
    __m128 prevShaped = pairOf (l.prevShaped, r.prevShaped);
    __m128 dcState = pairOf (l.dcState, r.dcState);
    __m128 toneState = pairOf (l.toneState, r.toneState);

    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 lowCoef = _mm_set1_ps (k.lowCoef), lowGain = _mm_set1_ps (k.lowGain);
    const __m128 envCoef = _mm_set1_ps (k.envCoef);
    const __m128 octave = _mm_set1_ps (k.octave), drive = _mm_set1_ps (k.drive);
    const __m128 dcCoef = _mm_set1_ps (k.dcCoef);
    const __m128 toneCoef = _mm_set1_ps (k.toneCoef), toneGain = _mm_set1_ps (k.toneGain);

    constexpr int slice = 16;
    // Pairs of channels: the clipper's input, then its output, for this slice and the one
    // before. A slice of odd length leaves the clipper two spare values to work on.
    alignas (16) float clipped[2][2 * slice] {};
    alignas (16) float cleanLows[2 * slice] {};

    // The split, the envelope and the clipper's input for sample j of the slice at start.
    auto front = [&] (int start, float* into, int j)
    {
        const __m128 x = pairOf (left[start + j], stereo ? right[start + j] : 0.0f);

        lowState = _mm_add_ps (_mm_mul_ps (lowState, lowCoef), _mm_mul_ps (lowGain, x));
        const __m128 high = _mm_sub_ps (x, lowState);
        const __m128 rectified = _mm_andnot_ps (signBit, x);
        envelope = _mm_add_ps (envelope, _mm_mul_ps (envCoef, _mm_sub_ps (rectified, envelope)));

        // Full-wave rectified excess over the envelope: its ripple runs at twice the input
        // frequency, which is what brings in the upper octave.
        const __m128 octaveTerm = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (rectified, envelope), _mm_set1_ps (octaveAmount)), octave);
        const __m128 u = _mm_mul_ps (_mm_add_ps (octaveTerm, _mm_add_ps (_mm_mul_ps (_mm_set1_ps (lowsIntoClipper), lowState), high)), drive);
        const __m128 negative = _mm_cmplt_ps (u, zero);
        const __m128 slope = _mm_or_ps (_mm_and_ps (negative, _mm_set1_ps ((float) negativeSlope)),
                                        _mm_andnot_ps (negative, _mm_set1_ps ((float) positiveSlope)));
        _mm_storel_pi (reinterpret_cast<__m64*> (into + 2 * j), _mm_mul_ps (u, slope));
        _mm_storel_pi (reinterpret_cast<__m64*> (cleanLows + 2 * j), _mm_mul_ps (_mm_set1_ps (lowsClean), lowState));
    };

    // The clipper on a slice's values, with the clean lows added back.
    auto clip = [&] (float* values, int n)
    {
        for (int i = 0; i < 2 * n; i += 4)
            _mm_store_ps (values + i, _mm_add_ps (_mm_load_ps (cleanLows + i), clipTanhQuad (_mm_load_ps (values + i))));
    };

    // The DC blocker and the tone low-pass for sample j of the slice at start.
    auto back = [&] (int start, const float* from, int j)
    {
        const __m128 y = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (from + 2 * j)));
        dcState = _mm_add_ps (_mm_mul_ps (dcState, dcCoef), _mm_sub_ps (y, prevShaped));
        prevShaped = y;
        toneState = _mm_add_ps (_mm_mul_ps (toneState, toneCoef), _mm_mul_ps (dcState, toneGain));

        const __m128 out = _mm_mul_ps (_mm_set1_ps (outputLevel), toneState);
        left[start + j] = _mm_cvtss_f32 (out);
        if constexpr (stereo)
            right[start + j] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    };

    // Every slice but the last is full, so the one before a slice is never shorter than it.
    int previous = 0, previousLength = 0;
    for (int start = 0, which = 0; start < numSamples; start += slice, which ^= 1)
    {
        const int n = juce::jmin (slice, numSamples - start);
        float* const into = clipped[which];
        const float* const from = clipped[which ^ 1];

        int j = 0;
        for (; j < previousLength && j < n; ++j)
        {
            front (start, into, j);
            back (previous, from, j);
        }
        for (; j < n; ++j)
            front (start, into, j);
        for (; j < previousLength; ++j)
            back (previous, from, j);

        clip (into, n);
        previous = start;
        previousLength = n;
    }
    const float* const last = clipped[((numSamples + slice - 1) / slice + 1) & 1];
    for (int j = 0; j < previousLength; ++j)
        back (previous, last, j);

    alignas (16) float lanes[5][4];
    _mm_store_ps (lanes[0], lowState);
    _mm_store_ps (lanes[1], envelope);
    _mm_store_ps (lanes[2], prevShaped);
    _mm_store_ps (lanes[3], dcState);
    _mm_store_ps (lanes[4], toneState);
    for (size_t ch = 0; ch < (stereo ? 2 : 1); ++ch)
        channels[ch] = { lanes[0][ch], lanes[1][ch], lanes[2][ch], lanes[3][ch], lanes[4][ch] };
}
#else
template <bool stereo>
void FuzzStage::run (float* left, float* right, int numSamples, const Coefficients& k)
{
    auto fuzz = [&] (float x, ChannelState& s)
    {
        s.lowState = s.lowState * k.lowCoef + k.lowGain * x;
        const float high = x - s.lowState;
        s.envelope += k.envCoef * (std::abs (x) - s.envelope);

        // Full-wave rectified excess over the envelope: its ripple runs at twice the input
        // frequency, which is what brings in the upper octave.
        const float u = ((std::abs (x) - s.envelope) * octaveAmount * k.octave + (lowsIntoClipper * s.lowState + high)) * k.drive;
        const float shaped = clipTanhOne (u * (u < 0.0f ? (float) negativeSlope : (float) positiveSlope));
        const float y = lowsClean * s.lowState + shaped;

        s.dcState = s.dcState * k.dcCoef + (y - s.prevShaped);
        s.prevShaped = y;
        s.toneState = s.toneState * k.toneCoef + s.dcState * k.toneGain;
        return outputLevel * s.toneState;
    };

    // Local copies let the filter states stay in registers: the compiler cannot tell them
    // apart from the audio it writes.
    auto leftState = channels[0], rightState = channels[1];
    for (int j = 0; j < numSamples; ++j)
    {
        left[j] = fuzz (left[j], leftState);
        if constexpr (stereo)
            right[j] = fuzz (right[j], rightState);
    }
    channels = { leftState, rightState };
}
#endif
