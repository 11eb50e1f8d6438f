#pragma once

#include <array>
#include <cstddef>
#include <vector>

// The recording and the grain engine that Granule and Frost share.
//
// A stage runs its block in chunks of at most GrainRecorder::maxChunk samples. For each chunk it
// records the input (all of it, or the first samples only), then starts and renders grains span
// by span, in time order. A grain reads what each recorded index held at the grain's own sample
// time: a sample recorded later in the same chunk is not yet there for it.

// The last seconds of a stereo input, in a circular buffer.
class GrainRecorder
{
public:
    // The most samples recorded (and rendered) at a time.
    static constexpr int maxChunk = 512;

    // Sizes the buffer (this allocates), silent, writing from index 0.
    void prepare (int numSamples);
    // Writes from index 0 again; what was recorded stays until it is overwritten.
    void rewind() { writeIndex = chunkStart = chunkWritten = 0; }

    // The chunk the stage works in: never past maxChunk, nor past the buffer, so that a chunk
    // writes each index at most once.
    int chunkLimit() const { return length < maxChunk ? length : maxChunk; }

    // Records count samples (at most chunkLimit()) as the start of a new chunk; right may be null
    // for a mono input, and then the right channel is left as it is. What they overwrite is kept
    // for the grains of this chunk that play before each sample arrives.
    void record (const float* left, const float* right, int count);

    // The index recorded sample t of the current chunk went to (t within the buffer's length).
    int indexAt (int t) const { return chunkStart + t < length ? chunkStart + t : chunkStart + t - length; }

    // What index i held at sample t of the current chunk, once that sample was recorded: an
    // index the chunk records only later still holds the audio it replaces. Channel 1 only for a
    // chunk recorded in stereo.
    float heldAt (int channel, int i, int t) const
    {
        int offset = i - chunkStart;
        if (offset < 0)
            offset += length;
        if (offset > t && offset < chunkWritten)
            return (channel == 0 ? previousL : previousR)[(std::size_t) offset];
        return (channel == 0 ? bufferL : bufferR)[(std::size_t) i];
    }

    std::vector<float> bufferL, bufferR;
    int length = 0;
    int writeIndex = 0;  // where the next recorded sample goes

    // The current chunk: where its first sample went and how many were recorded.
    int chunkStart = 0;
    int chunkWritten = 0;

private:
    std::array<float, maxChunk> previousL {}, previousR {};
};

// One grain: a stretch of the recording read at a fixed rate under a Hann window.
struct Grain
{
    bool active = false;
    double position = 0.0;   // where its next sample is read, in samples, 0..length of the recording
    double increment = 1.0;  // recorded samples per output sample
    int age = 0;             // samples played
    int length = 1;
    float gain = 1.0f;
    // The window's cosine and sine at this age, and one sample's turn: the window is advanced
    // by rotation rather than a cosine per sample.
    double windowCos = 1.0, windowSin = 0.0;
    double stepCos = 1.0, stepSin = 0.0;
};

// Starts a grain of length samples (at least 1) at a position less than one recording length
// either side of it, with the window's turn per sample already worked out for that length.
void startGrain (Grain& grain, double position, double increment, int length, float gain,
                 double stepCos, double stepSin, const GrainRecorder& recorder);

// One sample's turn of the window of a grain of length samples.
void windowStep (int length, double& stepCos, double& stepSin);

// Adds the grain's samples from chunk time from up to to (or its end, if sooner) into left and
// right (null for mono), which point at the chunk's first sample; the grain ends after its last.
void renderGrain (Grain& grain, const GrainRecorder& recorder, float* left, float* right, int from, int to);

// A fixed pool of grains. Rendering runs over the grains, each for its whole span, in slot order.
template <std::size_t numGrains>
struct GrainCloud
{
    // The first free slot, or null when every grain plays.
    Grain* freeGrain()
    {
        for (auto& grain : grains)
            if (! grain.active)
                return &grain;
        return nullptr;
    }

    void clear()
    {
        for (auto& grain : grains)
            grain.active = false;
    }

    // Starts a grain in slot grain (from freeGrain()).
    void start (Grain& grain, double position, double increment, int length, float gain, const GrainRecorder& recorder)
    {
        // Grains mostly come one length after another: the turn's cosine and sine are kept.
        if (length != stepLength)
        {
            stepLength = length;
            windowStep (length, stepCos, stepSin);
        }
        startGrain (grain, position, increment, length, gain, stepCos, stepSin, recorder);
    }

    void render (const GrainRecorder& recorder, float* left, float* right, int from, int to)
    {
        if (to <= from)
            return;
        for (auto& grain : grains)
            if (grain.active)
                renderGrain (grain, recorder, left, right, from, to);
    }

    std::array<Grain, numGrains> grains {};

private:
    int stepLength = 0;
    double stepCos = 1.0, stepSin = 0.0;
};
