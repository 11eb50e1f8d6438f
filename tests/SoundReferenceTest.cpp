// The sound, pinned: a fixed set of renders through the whole processor is compared with
// reference renders stored in tests/reference (16-bit FLAC, far finer than the margin below).
// Reorganising or speeding up the engine may change float rounding, never the sound: every
// case must agree with its reference to a relative RMS difference below -60 dB, with fewer
// than 0.5 % of its samples off by more than 0.001.
//
// The references were written anew when route changes, mutes and stage switches became
// sample-accurate fades (the startup shuffle is a route change in every case). To write them
// anew after a deliberate change of the sound, run
//   MOLVANE_WRITE_SOUND_REFERENCE=1 build/tests/MolvaneTests --gtest_filter='SoundReference.*'
// and say in the commit why the sound changed.

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace molvane::test;

namespace
{
constexpr int referenceBits = 16;

struct ReferenceCase
{
    std::string name;        // also the reference file's name
    double seconds;
    std::function<void (MolvaneTindrelAudioProcessor&)> setUp;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    bool hostPlaying = false; // a host at 120 BPM rolling from beat 0, else no position
    float storedScale = 1.0f; // samples are stored divided by this, to stay within full scale
};

void onlyStage (MolvaneTindrelAudioProcessor& p, int stage)
{
    for (int s = 0; s < IDs::numStages; ++s)
        setPlain (p, IDs::stageOn[(size_t) s], s == stage ? 1.0f : 0.0f);
    setPlain (p, IDs::sqon, 0.0f);
}

void setMain (MolvaneTindrelAudioProcessor& p, int stage, float m0, float m1, float m2)
{
    setPlain (p, IDs::stageM0[(size_t) stage], m0);
    setPlain (p, IDs::stageM1[(size_t) stage], m1);
    setPlain (p, IDs::stageM2[(size_t) stage], m2);
}

void preset (MolvaneTindrelAudioProcessor& p, int index)
{
    p.setCurrentProgram (index);
    setPlain (p, IDs::sqseed, 1234.0f);
}

std::vector<ReferenceCase> referenceCases()
{
    std::vector<ReferenceCase> cases;
    const char* stageNames[] { "granule", "whirl", "crush", "fuzz", "stutter", "frost" };
    for (int s = 0; s < IDs::numStages; ++s)
        cases.push_back ({ stageNames[s], 1.0, [s] (auto& p) { onlyStage (p, s); } });

    // The heaviest settings, as the stage benchmarks run them.
    using Values = std::array<float, 3>;
    const Values heaviest[IDs::numStages] {
        { 0.0f, 1.0f, 1.0f },  // the shortest grains an octave up, the read head at +2
        { 1.0f, 1.0f, 1.0f },  // the fastest, deepest sweep at full feedback
        { 0.5f, 0.3f, 1.0f },  // full drift
        { 0.5f, 1.0f, 0.6f },  // octave fully up
        { 0.5f, 1.0f, 0.5f },  // a stutter every period
        { 0.0f, 1.0f, 1.0f },  // the longest grains, the most octave-up grains
    };
    for (int s = 0; s < IDs::numStages; ++s)
    {
        const Values h = heaviest[s];
        cases.push_back ({ std::string (stageNames[s]) + "-heaviest", 1.0, [s, h] (auto& p) { onlyStage (p, s); setMain (p, s, h[0], h[1], h[2]); } });
    }

    for (int i = 0; i < 12; ++i)
    {
        ReferenceCase c { "preset-" + std::to_string (i), 1.5, [i] (auto& p) { preset (p, i); } };
        c.hostPlaying = true;
        cases.push_back (c);
    }

    auto allSix = [] (MolvaneTindrelAudioProcessor& p)
    {
        for (auto* id : IDs::stageOn)
            setPlain (p, id, 1.0f);
        setPlain (p, IDs::sqseed, 77.0f);
    };

    ReferenceCase chain { "chain-stereo", 1.5, allSix };
    chain.hostPlaying = true;
    cases.push_back (chain);

    ReferenceCase mono { "chain-mono", 1.5, allSix };
    mono.channels = 1;
    cases.push_back (mono);

    ReferenceCase rate { "chain-44k1-256", 1.5, allSix, 44100.0, 256 };
    cases.push_back (rate);

    cases.push_back ({ "chain-rabid", 1.5, [allSix] (auto& p)
                       {
                           allSix (p);
                           setPlain (p, IDs::sqon, 1.0f);
                           setPlain (p, IDs::sqrabid, 1.0f);
                           setPlain (p, IDs::sqpace, 8.0f);
                       } });

    ReferenceCase clipper { "chain-clipper", 1.5, [allSix] (auto& p)
                            {
                                allSix (p);
                                setPlain (p, IDs::limit, 0.0f);
                                setPlain (p, IDs::in, 12.0f);
                            } };
    clipper.storedScale = 2.0f;
    cases.push_back (clipper);
    return cases;
}

// Plucked chords with a breath of noise: tonal enough for every stage to show its character,
// and the same on every run.
float inputSample (int channel, int index, double sampleRate)
{
    const double t = index / sampleRate;
    const double notes[2][3] { { 110.0, 164.8, 246.9 }, { 138.6, 207.7, 329.6 } };
    const double period = 0.375;
    const double sinceOnset = std::fmod (t, period);
    const int onset = (int) (t / period);
    double v = 0.0;
    for (int n = 0; n < 3; ++n)
    {
        const double hz = notes[(onset + n + channel) % 2][n] * (1 + onset % 3);
        v += std::sin (juce::MathConstants<double>::twoPi * hz * t) * std::exp (-sinceOnset * (4.0 + n));
    }
    std::uint32_t x = (std::uint32_t) index * 2654435761u + (std::uint32_t) channel * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    const double noise = (double) (x & 0xffff) / 32768.0 - 1.0;
    return (float) (0.18 * v + 0.02 * noise);
}

juce::AudioBuffer<float> render (const ReferenceCase& c)
{
    MolvaneTindrelAudioProcessor processor;
    const auto layout = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } });
    c.setUp (processor);

    FakePlayHead head;
    head.hasPosition = c.hostPlaying;
    head.bpm = 120.0;
    head.playing = c.hostPlaying;
    head.ppq = 0.0;
    processor.setPlayHead (&head);
    processor.prepareToPlay (c.sampleRate, c.blockSize);

    const int total = (int) (c.seconds * c.sampleRate);
    juce::AudioBuffer<float> out (c.channels, total);
    juce::AudioBuffer<float> block (c.channels, c.blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += c.blockSize)
    {
        const int n = juce::jmin (c.blockSize, total - start);
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), c.channels, n);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int j = 0; j < n; ++j)
                piece.setSample (ch, j, inputSample (ch, start + j, c.sampleRate));
        head.ppq = start / c.sampleRate * 2.0;
        processor.processBlock (piece, midi);
        for (int ch = 0; ch < c.channels; ++ch)
            out.copyFrom (ch, start, piece, ch, 0, n);
    }
    processor.setPlayHead (nullptr);
    return out;
}

juce::File referenceFile (const ReferenceCase& c)
{
    return juce::File (MOLVANE_REFERENCE_DIR).getChildFile (juce::String (c.name.c_str()) + ".flac");
}

void writeReference (const ReferenceCase& c, const juce::AudioBuffer<float>& rendered)
{
    juce::AudioBuffer<float> scaled (rendered);
    scaled.applyGain (1.0f / c.storedScale);
    auto file = referenceFile (c);
    file.deleteFile();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (new juce::FileOutputStream (file), c.sampleRate, (unsigned int) c.channels, referenceBits, {}, 8));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (scaled, 0, scaled.getNumSamples()));
}

juce::AudioBuffer<float> readReference (const ReferenceCase& c)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::FileInputStream (referenceFile (c)), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    samples.applyGain (c.storedScale);
    return samples;
}
} // namespace

TEST (SoundReference, EveryCaseAgreesWithItsReference)
{
    const bool writing = std::getenv ("MOLVANE_WRITE_SOUND_REFERENCE") != nullptr;
    for (const auto& c : referenceCases())
    {
        SCOPED_TRACE (c.name);
        const auto rendered = render (c);
        for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
            ASSERT_GT (rendered.getRMSLevel (ch, 0, rendered.getNumSamples()), 1e-3f) << "a silent case pins nothing";

        if (writing)
        {
            writeReference (c, rendered);
            continue;
        }

        const auto reference = readReference (c);
        ASSERT_EQ (reference.getNumChannels(), rendered.getNumChannels()) << "missing or unreadable " << referenceFile (c).getFullPathName();
        ASSERT_EQ (reference.getNumSamples(), rendered.getNumSamples());

        double difference = 0.0, power = 0.0;
        long far = 0;
        for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
            for (int j = 0; j < rendered.getNumSamples(); ++j)
            {
                const double r = reference.getSample (ch, j);
                const double d = (double) rendered.getSample (ch, j) - r;
                difference += d * d;
                power += r * r;
                if (! (std::abs (d) <= 0.001))
                    ++far;
            }
        const double relativeDb = 10.0 * std::log10 (difference / power + 1e-30);
        const double farShare = (double) far / (rendered.getNumChannels() * (double) rendered.getNumSamples());
        std::printf ("  %-20s relative difference %7.1f dB, %.3f %% of samples off by more than 0.001\n",
                     c.name.c_str(), relativeDb, 100.0 * farShare);
        EXPECT_LT (relativeDb, -60.0);
        EXPECT_LT (farShare, 0.005);
    }
}
