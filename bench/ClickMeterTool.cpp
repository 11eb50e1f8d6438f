// clickmeter: the click measure of tests/ClickMeter.h on files.
//   clickmeter chord OUT.wav       writes the 6 s test chord, 48 kHz stereo, 32-bit float
//   clickmeter measure FILE...     prints, for each file, the loudest 2 ms window of its left
//                                  channel above 4 kHz after its first 0.1 s, in dBFS, and
//                                  where it starts
// bench/clicks.sh renders the transitions with molvane-render and measures them with it.

#include "../tests/ClickMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <memory>

namespace
{
constexpr double chordRate = 48000.0;
constexpr double chordSeconds = 6.0;
constexpr double skipSeconds = 0.1; // the effect's own onset is no transition

int writeChord (const juce::File& file)
{
    const auto chord = molvane::test::testChord (chordRate, chordSeconds);
    juce::AudioBuffer<float> buffer (2, (int) chord.size());
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, chord.data(), (int) chord.size());

    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), chordRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return 1;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) ? 0 : 1;
}

int measure (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 28))
    {
        std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    molvane::test::ClickMeter meter (reader->sampleRate, skipSeconds);
    meter.add (buffer.getReadPointer (0), buffer.getNumSamples());
    std::printf ("%7.1f dBFS at %6.3f s  %s\n", meter.loudestDb(), (double) meter.loudestStart() / reader->sampleRate,
                 file.getFileName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String command = argc > 1 ? argv[1] : "";
    if (command == "chord" && argc == 3)
        return writeChord (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (command == "measure" && argc >= 3)
    {
        int status = 0;
        for (int i = 2; i < argc; ++i)
            status |= measure (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        return status;
    }
    std::fprintf (stderr, "usage: clickmeter chord OUT.wav | clickmeter measure FILE...\n");
    return 2;
}
