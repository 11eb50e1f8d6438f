#pragma once

#include <cmath>

// exp (-numSamples / timeConstantSamples): how much of a distance a one-pole glide or tracker
// leaves after one block. Hosts hand over blocks of one length, so the exp() is worked out again
// only when the length or the time constant changes; at blocks of 32 samples an exp() per block
// per glide costs as much as the samples. The value is exactly the one worked out afresh.
template <typename Real>
class BlockDecay
{
public:
    Real forBlock (int numSamples, Real timeConstantSamples)
    {
        if (numSamples != cachedLength || timeConstantSamples != cachedTimeConstant)
        {
            cachedLength = numSamples;
            cachedTimeConstant = timeConstantSamples;
            cachedDecay = std::exp (-(Real) numSamples / timeConstantSamples);
        }
        return cachedDecay;
    }

private:
    int cachedLength = -1;
    Real cachedTimeConstant = 0;
    Real cachedDecay = 1;
};
