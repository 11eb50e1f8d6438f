#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <string>

namespace molvane::render
{
struct DecodedLength
{
    std::int64_t promised = 0; // by the header itself (the framework keeps only 32 bits of a FLAC's)
    std::int64_t decoded = 0;  // counted, up to the length asked for
};

// How many samples of a FLAC or Ogg Vorbis file really decode, counted by decoding it up to
// `atMost` samples. The framework's readers take the length in the header on trust and read
// silence past the end of what decodes, so a header claiming 2^36 samples renders silence for
// days. For any other format, both are the reader's length.
DecodedLength decodedLength (const juce::AudioFormatReader& reader, const juce::File& file, std::int64_t atMost);
} // namespace molvane::render
