#pragma once

#include "Options.h"
#include "ReplacingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

namespace molvane::render
{
juce::File fileFromArgument (const std::string& path);

// Why a path cannot be read as a file: "no such file", "it is a folder", "it is a named pipe
// (FIFO), not a regular file", a device or a socket likewise; empty for a regular file. Links
// are followed. Asked before opening, since opening a FIFO waits for a writer that never comes.
std::string whyNotAFile (const std::string& path);

// Refuses a target that is there but is no regular file (a folder, a FIFO, a device): the
// rename that writes a file would put a plain file in its place. Throws BadInput.
void checkReplaceable (const std::string& path, const std::string& what);

// Opens a mono or stereo WAV, AIFF, FLAC or Ogg Vorbis file at 8 to 768 kHz. Throws BadInput.
std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const std::string& path);

// Refuses an output the render could not write (wrong extension, missing folder) before any
// work is done. Throws BadInput.
void checkOutputPath (const std::string& path);

// Refuses to write over a file the render reads: the same path, or the same file through a
// symbolic or hard link. Throws BadInput.
void checkNotTheInput (const std::string& inputPath, const std::string& path, const std::string& what);

// "48000 Hz, stereo, 24-bit", as the summary of a written file says it.
std::string formatText (double sampleRate, int numChannels, SampleFormat format);

// The output is written to a hidden temporary file beside it and only renamed into place by
// commit(), so a failed or interrupted render never leaves a half-written file behind, and an
// existing file is replaced only by a complete one.
class OutputFile
{
public:
    OutputFile (const std::string& path, double sampleRate, int numChannels, SampleFormat format);

    void write (const juce::AudioBuffer<float>& buffer, int numSamples);
    // Completes the file (its header, then flushed, synced and closed), still under its
    // temporary name. Throws RenderFailure.
    void finish();
    // Renames the finished file into place. Throws RenderFailure.
    void commit();

private:
    ReplacingFile file; // outlives the writer, which writes its header into it on the way out
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
} // namespace molvane::render
