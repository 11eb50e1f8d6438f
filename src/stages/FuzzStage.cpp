#include "FuzzStage.h"

#include <cmath>
#include <iterator>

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

// The clipper's tanh, about twice as fast as the C library's tanhf on the audio path and
// within two float ulps of it. The double (e - 1) / (e + 1) keeps float accuracy down to
// 1e-4, below which tanh(x) rounds to x; from 9.2 up it rounds to 1.
inline float clipTanh (float x)
{
    const float a = std::abs (x);
    if (a < 1e-4f)
        return x;
    if (a > 9.2f)
        return std::copysign (1.0f, x);
    const double e = std::exp (2.0 * (double) a);
    return std::copysign ((float) ((e - 1.0) / (e + 1.0)), x);
}
} // namespace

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

    auto fuzz = [&] (float x, ChannelState& s)
    {
        s.lowState = s.lowState * lowCoef + (1.0f - lowCoef) * x;
        const float high = x - s.lowState;
        s.envelope += envCoef * (std::abs (x) - s.envelope);

        // Full-wave rectified excess over the envelope: its ripple runs at twice the input
        // frequency, which is what brings in the upper octave.
        const float u = ((std::abs (x) - s.envelope) * octaveAmount * octave + (lowsIntoClipper * s.lowState + high)) * drive;
        const float shaped = clipTanh (u * (u < 0.0f ? (float) negativeSlope : (float) positiveSlope));
        const float y = lowsClean * s.lowState + shaped;

        s.dcState = s.dcState * dcCoef + (y - s.prevShaped);
        s.prevShaped = y;
        s.toneState = s.toneState * toneCoef + s.dcState * (1.0f - toneCoef);
        return outputLevel * s.toneState;
    };

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels < 1)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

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
}
