/*
 * Counts how many samples of a FLAC or Ogg Vorbis file really decode, next to the number the file
 * promises. decodedLength chooses the decoder by the reader's format name; for other formats it
 * returns the reader's own length as both numbers. Each decoder opens the file anew, leaving the
 * reader's position alone, and stops once atMost is reached. A file it cannot open gives the
 * default DecodedLength.
 */
#include "DecodedLength.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <memory>

namespace molvane::render
{
namespace
{
// Samples asked of the Vorbis decoder at once; it hands back at most a packet's worth.
constexpr int vorbisChunk = 4096;

// Handed to the FLAC callbacks as their data pointer, so it must live until the decoder has
// finished.
struct FlacCount
{
    DecodedLength length;
    std::int64_t atMost = 0;
};

void onFlacMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<FlacCount*> (data)->length.promised = (std::int64_t) metadata->data.stream_info.total_samples;
}

FLAC__StreamDecoderWriteStatus onFlacFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const*, void* data)
{
    auto& count = *static_cast<FlacCount*> (data);
    // The block size is per channel, so a stereo frame of 4096 adds 4096. Whole frames are
    // counted, so the total can pass atMost: for 10000 it stops at 12288.
    count.length.decoded += frame->header.blocksize;
    return count.length.decoded >= count.atMost ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                                : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// A frame that does not decode is skipped, as the framework's reader skips it; only the
// frames that do are counted.
void onFlacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

DecodedLength decodedFlac (const juce::File& file, std::int64_t atMost)
{
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (
        FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
    FlacCount count { {}, atMost };
    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), onFlacFrame,
                                           onFlacMetadata, onFlacError, &count)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};
    // The result is not looked at, since the abort asked for by onFlacFrame is a normal end here;
    // the count tells how far it got.
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    FLAC__stream_decoder_finish (decoder.get());
    return count.length;
}

DecodedLength decodedVorbis (const juce::File& file, std::int64_t atMost)
{
    OggVorbis_File vorbis;
    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vorbis) != 0)
        return {};
    // -1 asks for the total over all logical streams chained in the file.
    DecodedLength length { (std::int64_t) ov_pcm_total (&vorbis, -1), 0 };
    int section = 0;
    float** pcm = nullptr;
    while (length.decoded < atMost)
    {
        const long n = ov_read_float (&vorbis, &pcm, vorbisChunk, &section);
        if (n == OV_HOLE)
            continue; // a gap between pages: the decoder goes on after it
        // Zero is the end of the file and other negative values are errors; either way the count
        // so far stands.
        if (n <= 0)
            break;
        length.decoded += n;
    }
    ov_clear (&vorbis);
    return length;
}
} // namespace

DecodedLength decodedLength (const juce::AudioFormatReader& reader, const juce::File& file, std::int64_t atMost)
{
    // With atMost at 0 there is nothing to verify, so an empty file is not decoded.
    if (atMost > 0 && reader.getFormatName() == "FLAC file")
        return decodedFlac (file, atMost);
    if (atMost > 0 && reader.getFormatName() == "Ogg-Vorbis file")
        return decodedVorbis (file, atMost);
    return { reader.lengthInSamples, reader.lengthInSamples };
}
} // namespace molvane::render
