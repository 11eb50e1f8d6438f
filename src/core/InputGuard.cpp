#include "InputGuard.h"

#include <cmath>

namespace molvane
{
int InputGuard::repair (juce::AudioBuffer<float>& buffer)
{
    if (buffer.hasBeenCleared())
        return 0;

    int repaired = 0;
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // A branch-free count first, which the compiler runs on vector registers; clean audio
        // stops here. Written so that NaN fails the comparison and counts too.
        const float* in = buffer.getReadPointer (ch);
        int outside = 0;
        for (int j = 0; j < n; ++j)
            outside += std::abs (in[j]) <= maxLevel ? 0 : 1;
        if (outside == 0)
            continue;

        float* x = buffer.getWritePointer (ch);
        for (int j = 0; j < n; ++j)
        {
            if (! (std::abs (x[j]) <= maxLevel))
            {
                x[j] = std::isfinite (x[j]) ? std::copysign (maxLevel, x[j]) : 0.0f;
                ++repaired;
            }
        }
    }
    return repaired;
}

int InputGuard::replaceNonFinite (float* samples, int numSamples)
{
    int replaced = 0;
    for (int j = 0; j < numSamples; ++j)
    {
        if (! std::isfinite (samples[j]))
        {
            samples[j] = 0.0f;
            ++replaced;
        }
    }
    return replaced;
}
} // namespace molvane
