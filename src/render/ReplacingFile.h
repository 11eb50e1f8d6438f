#pragma once

#include "InterruptCleanup.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace molvane::render
{
// A file written under a hidden temporary name in its target's folder and renamed over the
// target only after every byte was written, flushed to the disk and the file closed, each step
// checked. A failed or interrupted write leaves the target as it was and no temporary behind.
class ReplacingFile
{
public:
    // Creates the temporary file ("take.wav" is written as ".take_temp1a2b3c4d.wav"). Throws
    // BadInput, with what the system said, if the folder does not take it.
    ReplacingFile (const std::string& targetPath, const std::string& what);
    ~ReplacingFile();

    // A stream into the temporary file for a writer that owns its stream; it must be gone before
    // finish(). Its failures are remembered and reported by finish().
    std::unique_ptr<juce::OutputStream> createStream();

    bool write (const void* data, size_t numBytes);
    bool setPosition (std::int64_t newPosition);
    std::int64_t getPosition() const { return position; }
    bool failed() const { return firstError != 0; }

    // Writes out what is buffered, syncs and closes the file. Throws RenderFailure naming the
    // first error any step met.
    void finish();

    // Renames the finished file over the target. Throws RenderFailure.
    void commit();

    // "writing state file 's.state' failed: No space left on device; the file there is kept as it was"
    std::string failureText() const;

private:
    bool flushBuffer();
    bool writeAll (const char* bytes, size_t numBytes);
    bool note (bool ok);

    std::string target, what, temporary;
    int fd = -1;
    std::optional<RemovedOnSignal> cleanup;
    std::vector<char> buffer;
    size_t buffered = 0;
    std::int64_t position = 0;
    int firstError = 0;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (ReplacingFile)
};
} // namespace molvane::render
