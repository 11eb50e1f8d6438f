#include "FuzzStage.h"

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
constexpr float maxExtraDrive = 24.0f;          // drive runs 1..25, square law on the control
constexpr double negativeSlope = 1.25;          // the negative half clips harder: even harmonics
constexpr double positiveSlope = 0.85;
constexpr float octaveAmount = 1.8f;            // rectified excess over the envelope, times Octave
constexpr float lowsIntoClipper = 0.4f;         // the lows are driven only a little ...
constexpr float lowsClean = 0.5f;               // ... and added back clean after the clipper
constexpr float outputLevel = 0.9f;
constexpr float toneLowestHz = 800.0f;          // tone low-pass 800 Hz ..
constexpr float toneOctaves = 4.0f;             // .. 12.8 kHz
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

#if MOLVANE_FUZZ_SSE2
// Lanes 0 and 1 hold the left and the right channel.
inline __m128 pairOf (float left, float right) { return _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)); }

inline __m128 clipTanhLanes (__m128 x)
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 magnitude = _mm_min_ps (_mm_set1_ps (tanhLimit), _mm_andnot_ps (signBit, x)); // keeps a NaN
    const __m128d z = _mm_mul_pd (_mm_cvtps_pd (magnitude), _mm_set1_pd (tanhStartScale));

    // The series in pairs of terms, so its steps do not all wait on one another.
    const auto c = [] (int k) { return _mm_set1_pd (expm1Series[k]); };
    const __m128d z2 = _mm_mul_pd (z, z);
    const __m128d z4 = _mm_mul_pd (z2, z2);
    const __m128d p01 = _mm_add_pd (c (0), _mm_mul_pd (c (1), z));
    const __m128d p23 = _mm_add_pd (c (2), _mm_mul_pd (c (3), z));
    const __m128d p45 = _mm_add_pd (c (4), _mm_mul_pd (c (5), z));
    const __m128d p67 = _mm_add_pd (c (6), _mm_mul_pd (c (7), z));
    const __m128d p03 = _mm_add_pd (p01, _mm_mul_pd (z2, p23));
    const __m128d p47 = _mm_add_pd (p45, _mm_mul_pd (z2, p67));
    __m128d e = _mm_mul_pd (_mm_add_pd (p03, _mm_mul_pd (z4, p47)), z);

    const __m128d two = _mm_set1_pd (2.0);
    for (int k = 0; k < tanhDoublings; ++k)
        e = _mm_mul_pd (e, _mm_add_pd (e, two));

    const __m128 t = _mm_cvtpd_ps (_mm_div_pd (e, _mm_add_pd (e, two)));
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
    const float a = std::abs (x);
    const double z = (double) (tanhLimit < a ? tanhLimit : a) * tanhStartScale; // keeps a NaN

    double series = expm1Series[std::size (expm1Series) - 1];
    for (int k = (int) std::size (expm1Series) - 2; k >= 0; --k)
        series = series * z + expm1Series[k];
    double e = series * z;
    for (int k = 0; k < tanhDoublings; ++k)
        e = e * (e + 2.0);
    return std::copysign ((float) (e / (e + 2.0)), x);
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

void FuzzStage::process (juce::AudioBuffer<float>& buffer, const StageContext& context)
{
    const float driveAmount = control (0, context);
    const float octave = control (1, context);
    const float tone = control (2, context);

    const float drive = 1.0f + maxExtraDrive * (driveAmount * driveAmount);
    compensateDriveChange (drive);

    const float fs = (float) stageRate;
    const float toneHz = toneLowestHz * std::exp2 (toneOctaves * tone);
    const float toneCoef = std::exp (-juce::MathConstants<float>::twoPi * toneHz / fs);
    const float lowCoef = std::exp (-lowSplitRadPerSec / fs);
    const float envCoef = envelopeRadPerSec / fs;
    const float dcCoef = 1.0f - dcBlockRadPerSec / fs;
    const float toneGain = 1.0f - toneCoef;
    const float lowGain = 1.0f - lowCoef;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels < 1)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

#if MOLVANE_FUZZ_SSE2
    // Both channels run side by side in lanes 0 and 1; without a right channel its lane runs
    // on silence and its state is left as it was. The block goes in slices: the filters run
    // through a slice sample by sample, the clipper in between takes four values at a time.
    auto& l = channels[0];
    auto& r = channels[1];
    __m128 lowState = pairOf (l.lowState, r.lowState);
    __m128 envelope = pairOf (l.envelope, r.envelope);
    __m128 prevShaped = pairOf (l.prevShaped, r.prevShaped);
    __m128 dcState = pairOf (l.dcState, r.dcState);
    __m128 toneState = pairOf (l.toneState, r.toneState);

    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 vLowCoef = _mm_set1_ps (lowCoef), vLowGain = _mm_set1_ps (lowGain);
    const __m128 vEnvCoef = _mm_set1_ps (envCoef);
    const __m128 vOctaveAmount = _mm_set1_ps (octaveAmount), vOctave = _mm_set1_ps (octave);
    const __m128 vLowsIntoClipper = _mm_set1_ps (lowsIntoClipper), vDrive = _mm_set1_ps (drive);
    const __m128 vNegativeSlope = _mm_set1_ps ((float) negativeSlope), vPositiveSlope = _mm_set1_ps ((float) positiveSlope);
    const __m128 vLowsClean = _mm_set1_ps (lowsClean), vDcCoef = _mm_set1_ps (dcCoef);
    const __m128 vToneCoef = _mm_set1_ps (toneCoef), vToneGain = _mm_set1_ps (toneGain);
    const __m128 vOutputLevel = _mm_set1_ps (outputLevel);

    constexpr int slice = 64;
    alignas (16) float clipped[2 * slice + 2] {}; // pairs of channels; the clipper's input, then its output
    alignas (16) float cleanLows[2 * slice + 2] {};

    for (int start = 0; start < numSamples; start += slice)
    {
        const int n = juce::jmin (slice, numSamples - start);
        float* const l0 = left + start;
        float* const r0 = right != nullptr ? right + start : nullptr;

        for (int j = 0; j < n; ++j)
        {
            const __m128 x = pairOf (l0[j], r0 != nullptr ? r0[j] : 0.0f);

            lowState = _mm_add_ps (_mm_mul_ps (lowState, vLowCoef), _mm_mul_ps (vLowGain, x));
            const __m128 high = _mm_sub_ps (x, lowState);
            const __m128 rectified = _mm_andnot_ps (signBit, x);
            envelope = _mm_add_ps (envelope, _mm_mul_ps (vEnvCoef, _mm_sub_ps (rectified, envelope)));

            // Full-wave rectified excess over the envelope: its ripple runs at twice the input
            // frequency, which is what brings in the upper octave.
            const __m128 octaveTerm = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (rectified, envelope), vOctaveAmount), vOctave);
            const __m128 u = _mm_mul_ps (_mm_add_ps (octaveTerm, _mm_add_ps (_mm_mul_ps (vLowsIntoClipper, lowState), high)), vDrive);
            const __m128 negative = _mm_cmplt_ps (u, zero);
            const __m128 slope = _mm_or_ps (_mm_and_ps (negative, vNegativeSlope), _mm_andnot_ps (negative, vPositiveSlope));
            _mm_storel_pi (reinterpret_cast<__m64*> (clipped + 2 * j), _mm_mul_ps (u, slope));
            _mm_storel_pi (reinterpret_cast<__m64*> (cleanLows + 2 * j), _mm_mul_ps (vLowsClean, lowState));
        }

        for (int i = 0; i < 2 * n; i += 4)
            _mm_store_ps (clipped + i, _mm_add_ps (_mm_load_ps (cleanLows + i), clipTanhQuad (_mm_load_ps (clipped + i))));

        for (int j = 0; j < n; ++j)
        {
            const __m128 y = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (clipped + 2 * j)));
            dcState = _mm_add_ps (_mm_mul_ps (dcState, vDcCoef), _mm_sub_ps (y, prevShaped));
            prevShaped = y;
            toneState = _mm_add_ps (_mm_mul_ps (toneState, vToneCoef), _mm_mul_ps (dcState, vToneGain));

            const __m128 out = _mm_mul_ps (vOutputLevel, toneState);
            l0[j] = _mm_cvtss_f32 (out);
            if (r0 != nullptr)
                r0[j] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        }
    }

    alignas (16) float lanes[5][4];
    _mm_store_ps (lanes[0], lowState);
    _mm_store_ps (lanes[1], envelope);
    _mm_store_ps (lanes[2], prevShaped);
    _mm_store_ps (lanes[3], dcState);
    _mm_store_ps (lanes[4], toneState);
    for (int ch = 0; ch < (right != nullptr ? 2 : 1); ++ch)
        channels[(size_t) ch] = { lanes[0][ch], lanes[1][ch], lanes[2][ch], lanes[3][ch], lanes[4][ch] };
#else
    auto fuzz = [&] (float x, ChannelState& s)
    {
        s.lowState = s.lowState * lowCoef + lowGain * x;
        const float high = x - s.lowState;
        s.envelope += envCoef * (std::abs (x) - s.envelope);

        // Full-wave rectified excess over the envelope: its ripple runs at twice the input
        // frequency, which is what brings in the upper octave.
        const float u = ((std::abs (x) - s.envelope) * octaveAmount * octave + (lowsIntoClipper * s.lowState + high)) * drive;
        const float shaped = clipTanhOne (u * (u < 0.0f ? (float) negativeSlope : (float) positiveSlope));
        const float y = lowsClean * s.lowState + shaped;

        s.dcState = s.dcState * dcCoef + (y - s.prevShaped);
        s.prevShaped = y;
        s.toneState = s.toneState * toneCoef + s.dcState * toneGain;
        return outputLevel * s.toneState;
    };

    // Local copies let the filter states stay in registers: the compiler cannot tell them
    // apart from the audio it writes.
    auto leftState = channels[0], rightState = channels[1];
    for (int j = 0; j < numSamples; ++j)
    {
        left[j] = fuzz (left[j], leftState);
        if (right != nullptr)
            right[j] = fuzz (right[j], rightState);
    }
    channels = { leftState, rightState };
#endif
}
