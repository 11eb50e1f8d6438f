/*
 * Redraws one line on standard error while samples are counted, and words the messages about speed
 * and replaced samples. The time of the last drawing both limits how often the bar is redrawn and
 * tells whether there is a line to erase.
 */
#include "Progress.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace molvane::render
{
namespace
{
constexpr int barWidth = 40;
constexpr double redrawSeconds = 0.1;
} // namespace

// A total of at least 1 keeps the division in update defined for an empty render.
ProgressBar::ProgressBar (std::int64_t totalSamples, double rate)
    : total (std::max<std::int64_t> (totalSamples, 1)), sampleRate (rate), visible (::isatty (STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    // This also runs when an exception ends the render, so an error message does not land behind
    // the bar.
    erase();
}

void ProgressBar::update (std::int64_t samplesDone)
{
    if (! visible)
        return;

    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // The first call draws because lastDrawn starts negative. The final one draws however soon it
    // comes, so the bar reaches 100%.
    if (lastDrawn >= 0.0 && now - lastDrawn < redrawSeconds && samplesDone < total)
        return;
    lastDrawn = now;

    const double fraction = std::clamp ((double) samplesDone / (double) total, 0.0, 1.0);
    // Rounded down: half gives 20 of 40 marks, and 0.99 gives 39, so the bar fills only at the
    // end.
    const int filled = (int) (fraction * barWidth);
    std::fprintf (stderr, "\r[%s%s] %3d%%  %.1f of %.1f s", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (barWidth - filled), '-').c_str(), (int) (fraction * 100.0),
                  (double) samplesDone / sampleRate, (double) total / sampleRate);
    std::fflush (stderr);
}

void ProgressBar::erase()
{
    if (visible && lastDrawn >= 0.0)
    {
        // Goes back to the start of the line and clears to its end.
        std::fputs ("\r\033[K", stderr);
        std::fflush (stderr);
    }
}

std::string closingLine (double audioSeconds, double elapsedSeconds)
{
    // A render faster than the clock can tell is reported against one microsecond.
    const double speed = audioSeconds / std::max (elapsedSeconds, 1e-6);
    char line[160];
    std::snprintf (line, sizeof (line), "rendered %.2f s of audio in %.2f s, %.0fx real time", audioSeconds,
                   elapsedSeconds, speed);
    return line;
}
std::string replacedSamplesLine (std::int64_t count)
{
    return "replaced " + std::to_string (count) + " input sample" + (count == 1 ? " that was" : "s that were")
           + " NaN or infinite with silence";
}
} // namespace molvane::render
