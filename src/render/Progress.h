#pragma once

#include <cstdint>
#include <string>

namespace molvane::render
{
// A bar on standard error while a render runs, drawn only when standard error is a terminal
// and at most ten times a second.
class ProgressBar
{
public:
    ProgressBar (std::int64_t totalSamples, double sampleRate);
    ~ProgressBar();

    void update (std::int64_t samplesDone);

private:
    void erase();

    std::int64_t total;
    double sampleRate;
    bool visible;
    double lastDrawn = -1.0;
};

// "rendered 62.00 s of audio in 0.41 s, 151x real time"
std::string closingLine (double audioSeconds, double elapsedSeconds);

// "replaced 2 input samples that were NaN or infinite with silence"
std::string replacedSamplesLine (std::int64_t count);
} // namespace molvane::render
