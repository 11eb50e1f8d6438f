#include "AudioFiles.h"

#include "DecodedLength.h"
#include "Errors.h"

#include "stages/UsableRates.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace molvane::render
{
namespace
{
constexpr int flacCompressionLevel = 5; // the encoder's own default
// A header can claim any rate; the effect works from 8 kHz to 768 kHz and its buffers are sized
// from the rate, so only those rates are taken.
constexpr double lowestRate = molvane::rates::lowest;
constexpr double highestRate = molvane::rates::highest;

std::string rateText (double rate)
{
    char text[40];
    if (std::isfinite (rate) && rate == std::floor (rate) && std::abs (rate) < 1e15)
        std::snprintf (text, sizeof (text), "%.0f", rate);
    else
        std::snprintf (text, sizeof (text), "%.10g", rate);
    return text;
}

int bitsOf (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::int16: return 16;
        case SampleFormat::int24: return 24;
        case SampleFormat::float32: return 32; // the WAV writer's 32 bits are float
    }
    return 24;
}

std::unique_ptr<juce::AudioFormat> formatForOutput (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    return nullptr;
}

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

// The framework reads the 16-bit channel count of a WAV or AIFF header as a signed number, so
// 32768 to 65535 channels come out sign-extended (65535 as 4294967295); the header's own count
// is the low 16 bits.
unsigned int channelsInHeader (const juce::AudioFormatReader& reader)
{
    constexpr unsigned int channelFieldMask = 0xffff;
    return isUncompressed (reader) ? reader.numChannels & channelFieldMask : reader.numChannels;
}
} // namespace

juce::File fileFromArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

std::string whyNotAFile (const std::string& path)
{
    struct stat info {};
    if (::stat (fileFromArgument (path).getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT ? "no such file" : std::strerror (errno);
    if (S_ISREG (info.st_mode))
        return {};
    if (S_ISDIR (info.st_mode))
        return "it is a folder";
    const auto kind = S_ISFIFO (info.st_mode)                            ? "a named pipe (FIFO)"
                    : S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode) ? "a device"
                    : S_ISSOCK (info.st_mode)                            ? "a socket"
                                                                         : "something else";
    return std::string ("it is ") + kind + ", not a regular file";
}

void checkReplaceable (const std::string& path, const std::string& what)
{
    const auto why = whyNotAFile (path);
    if (! why.empty() && why != "no such file")
        throw BadInput ("cannot write " + (what.empty() ? "" : what + " ") + "'" + path + "': " + why);
}

std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const std::string& path)
{
    if (const auto why = whyNotAFile (path); ! why.empty())
        throw BadInput ("cannot read '" + path + "': " + why);
    const auto file = fileFromArgument (path);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw BadInput ("cannot read '" + path + "': not a WAV, AIFF, FLAC or Ogg Vorbis file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw BadInput ("'" + path + "' has " + std::to_string (channelsInHeader (*reader))
                        + " channels: only mono and stereo files can be rendered");
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        throw BadInput ("cannot read '" + path + "': it gives no sample rate or length");
    // A WAV or AIFF file cut short (a copy that stopped, a broken download) reads its missing
    // end as silence without a word; the header says how much there must be.
    const auto bytesPerFrame = (juce::int64) reader->numChannels * (reader->bitsPerSample / 8);
    if (isUncompressed (*reader) && bytesPerFrame > 0 && reader->lengthInSamples > file.getSize() / bytesPerFrame)
        throw BadInput ("cannot render '" + path + "': it is cut short, its header promises "
                        + std::to_string (reader->lengthInSamples) + " samples");
    if (! (reader->sampleRate >= lowestRate && reader->sampleRate <= highestRate))
        throw BadInput ("cannot render '" + path + "': its sample rate " + rateText (reader->sampleRate) + " Hz is outside "
                        + rateText (lowestRate) + " to " + rateText (highestRate) + " Hz");
    // A compressed file cut short or with a header that lies reads silence past its end: the
    // render would run to the header's length (2^36 samples are days). Decoding it once tells.
    if (const auto length = decodedLength (*reader, file, reader->lengthInSamples); length.decoded < reader->lengthInSamples)
        throw BadInput ("cannot render '" + path + "': it is cut short or damaged, its header promises "
                        + std::to_string (length.promised) + " samples but only " + std::to_string (length.decoded)
                        + " decode");
    return reader;
}

void checkOutputPath (const std::string& path)
{
    const auto file = fileFromArgument (path);
    checkReplaceable (path, {});
    if (! file.getParentDirectory().isDirectory())
        throw BadInput ("cannot write '" + path + "': no such folder");
    if (formatForOutput (file) == nullptr)
        throw BadInput ("cannot write '" + path + "': the output must end in .wav or .flac");
}

void checkNotTheInput (const std::string& inputPath, const std::string& path, const std::string& what)
{
    std::error_code error;
    const auto input = fileFromArgument (inputPath).getFullPathName().toStdString();
    const auto target = fileFromArgument (path).getFullPathName().toStdString();
    // equivalent() compares device and inode, so links are seen through; a missing file is never the input.
    if (input == target || std::filesystem::equivalent (input, target, error))
        throw BadInput ("cannot write " + what + " '" + path + "': it is the input file");
}

std::string formatText (double sampleRate, int numChannels, SampleFormat format)
{
    return rateText (sampleRate) + " Hz, " + (numChannels == 1 ? "mono" : "stereo") + ", " + std::to_string (bitsOf (format))
         + (format == SampleFormat::float32 ? "-bit float" : "-bit");
}

OutputFile::OutputFile (const std::string& outputPath, double sampleRate, int numChannels, SampleFormat sampleFormat)
    : file (outputPath, {})
{
    const auto format = formatForOutput (fileFromArgument (outputPath));
    auto stream = file.createStream();
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsOf (sampleFormat), {},
                                           flacCompressionLevel));
    if (writer == nullptr)
        throw BadInput ("cannot write '" + outputPath + "' as " + formatText (sampleRate, numChannels, sampleFormat));
    stream.release(); // the writer owns it now
}

void OutputFile::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples) || file.failed())
        throw RenderFailure (file.failureText());
}

void OutputFile::finish()
{
    writer.reset(); // writes the header's final sizes
    file.finish();
}

void OutputFile::commit()
{
    finish();
    file.commit();
}
} // namespace molvane::render
