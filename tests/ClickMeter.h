#pragma once

// How loud a click is: the signal through a 6th-order Butterworth high-pass at 4 kHz, RMS over
// 2 ms windows; the figure is the loudest window, in dBFS. Fed the test chord (three tones
// between 220 and 330 Hz, with nothing of its own up there), only what a join or an edge adds
// comes through. Shared by the click tests and the clickmeter tool that measures renders.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace molvane::test
{
class ClickMeter
{
public:
    static constexpr double cutoffHz = 4000.0;
    static constexpr double windowSeconds = 0.002;

    // Windows starting before skipSeconds are filtered but not counted: the start of a render
    // (a stage's onset, the chord's own fade in) is no transition.
    explicit ClickMeter (double sampleRate, double skipSeconds = 0.0)
        : windowLength (std::max (1, (int) std::lround (windowSeconds * sampleRate))),
          skippedWindows ((long) std::ceil (skipSeconds / windowSeconds))
    {
        // A 6th-order Butterworth high-pass as three biquads, one per pole pair.
        const double w = 2.0 * 3.14159265358979323846 * cutoffHz / sampleRate;
        for (size_t k = 0; k < sections.size(); ++k)
        {
            const double q = 1.0 / (2.0 * std::cos (3.14159265358979323846 * (2.0 * (double) k + 1.0) / 12.0));
            const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
            sections[k] = { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
        }
    }

    // Feeds samples in order; windows run on across calls.
    void add (const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            double y = x[i];
            for (auto& s : sections)
                y = s.run (y);
            squares += y * y;
            if (++inWindow == windowLength)
            {
                if (windows >= skippedWindows && squares / windowLength > loudest)
                {
                    loudest = squares / windowLength;
                    loudestWindow = windows;
                }
                ++windows;
                squares = 0.0;
                inWindow = 0;
            }
        }
    }

    // The loudest whole window so far, in dBFS (-300 for pure silence).
    double loudestDb() const { return loudest > 0.0 ? 10.0 * std::log10 (loudest) : -300.0; }
    // Where that window starts, in samples from the first one fed.
    long loudestStart() const { return loudestWindow * windowLength; }

private:
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double z1 = 0.0, z2 = 0.0;

        double run (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    std::array<Biquad, 3> sections {};
    int windowLength;
    long skippedWindows;
    int inWindow = 0;
    long windows = 0;
    long loudestWindow = 0;
    double squares = 0.0;
    double loudest = 0.0;
};

// The test chord: 220, 277.18 and 329.63 Hz at a peak of -12 dBFS, 10 ms fade in and 50 ms fade
// out, the same on every channel.
inline std::vector<float> testChord (double sampleRate, double seconds)
{
    const int n = (int) (seconds * sampleRate);
    std::vector<float> x ((size_t) n);
    const double twoPi = 2.0 * 3.14159265358979323846;
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const double v = std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.18 * t) + std::sin (twoPi * 329.63 * t);
        // Raised-cosine fades: a linear one's corner alone would measure -96 dBFS.
        const double ramp = std::clamp (std::min (t / 0.010, (seconds - t) / 0.050), 0.0, 1.0);
        const double fade = 0.5 - 0.5 * std::cos (3.14159265358979323846 * ramp);
        x[(size_t) i] = (float) (v * std::max (0.0, fade));
        peak = std::max (peak, std::abs (v * std::max (0.0, fade)));
    }
    const double scale = std::pow (10.0, -12.0 / 20.0) / peak;
    for (auto& s : x)
        s = (float) (s * scale);
    return x;
}
} // namespace molvane::test
