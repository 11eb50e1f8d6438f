#include "ReplacingFile.h"

#include "AudioFiles.h"
#include "Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace molvane::render
{
namespace
{
// Writers hand over a block or a frame at a time; this many bytes make one system call.
constexpr size_t bufferBytes = 1 << 16;
// A name taken by another file is tried again with another random part, this many times.
constexpr int nameAttempts = 100;

std::string reason (int error)
{
    return std::strerror (error);
}

// A stream the audio writers own and delete; the file and its error stay with ReplacingFile.
class StreamInto : public juce::OutputStream
{
public:
    explicit StreamInto (ReplacingFile& f) : file (f) {}

    void flush() override {} // the file is flushed once, in finish()
    bool setPosition (juce::int64 newPosition) override { return file.setPosition (newPosition); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return file.write (data, numBytes); }

private:
    ReplacingFile& file;
};
} // namespace

ReplacingFile::ReplacingFile (const std::string& targetPath, const std::string& whatItIs)
    : target (targetPath), what (whatItIs), buffer (bufferBytes)
{
    const auto file = fileFromArgument (target);
    int error = 0;
    for (int attempt = 0; attempt < nameAttempts && fd < 0; ++attempt)
    {
        const auto name = "." + file.getFileNameWithoutExtension() + "_temp"
                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + file.getFileExtension();
        temporary = file.getSiblingFile (name).getFullPathName().toStdString();

        // Held off so that no signal can fall between the file appearing and it being known
        // to the handler that removes it.
        SignalsHeld held;
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (fd >= 0)
            cleanup.emplace (temporary);
        else if (error != EEXIST)
            break;
    }
    if (fd < 0)
        throw BadInput ("cannot write " + (what.empty() ? "" : what + " ") + "'" + target + "': " + reason (error));
}

ReplacingFile::~ReplacingFile()
{
    if (fd >= 0)
        ::close (fd);
    if (! committed)
        ::unlink (temporary.c_str());
    // cleanup's destructor forgets the temporary now that it is gone or renamed.
}

std::unique_ptr<juce::OutputStream> ReplacingFile::createStream()
{
    return std::make_unique<StreamInto> (*this);
}

bool ReplacingFile::note (bool ok)
{
    if (! ok && firstError == 0)
        firstError = errno != 0 ? errno : EIO;
    return ok;
}

bool ReplacingFile::write (const void* data, size_t numBytes)
{
    if (fd < 0 || failed())
        return false;
    if (buffered + numBytes > buffer.size() && ! flushBuffer())
        return false;

    if (numBytes >= buffer.size())
    {
        // Too big to buffer: written straight from the caller's memory.
        if (! writeAll (static_cast<const char*> (data), numBytes))
            return false;
    }
    else
    {
        std::memcpy (buffer.data() + buffered, data, numBytes);
        buffered += numBytes;
    }
    position += (std::int64_t) numBytes;
    return true;
}

bool ReplacingFile::flushBuffer()
{
    if (! writeAll (buffer.data(), buffered))
        return false;
    buffered = 0;
    return true;
}

bool ReplacingFile::writeAll (const char* bytes, size_t numBytes)
{
    for (size_t done = 0; done < numBytes;)
    {
        const auto n = ::write (fd, bytes + done, numBytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO; // a regular file takes at least one byte or says why not
        if (! note (n > 0))
            return false;
        done += (size_t) n;
    }
    return true;
}

bool ReplacingFile::setPosition (std::int64_t newPosition)
{
    if (fd < 0 || failed() || ! flushBuffer())
        return false;
    if (! note (::lseek (fd, (off_t) newPosition, SEEK_SET) == (off_t) newPosition))
        return false;
    position = newPosition;
    return true;
}

void ReplacingFile::finish()
{
    if (fd >= 0)
    {
        if (! failed())
            flushBuffer();
        // A file system may report a failed write only when the data reach the disk, or at close.
        if (! failed())
            note (::fsync (fd) == 0);
        const bool closed = ::close (fd) == 0;
        fd = -1;
        note (closed);
    }
    // Asked again after a failure, it fails again: a broken file is never renamed into place.
    if (failed())
        throw RenderFailure (failureText());
}

void ReplacingFile::commit()
{
    finish();
    // rename() replaces the target in one step: a reader sees the old file or the new one.
    if (! note (::rename (temporary.c_str(), fileFromArgument (target).getFullPathName().toRawUTF8()) == 0))
        throw RenderFailure (failureText());
    committed = true;
    cleanup.reset();
}

std::string ReplacingFile::failureText() const
{
    struct stat existing {};
    const bool kept = ::stat (fileFromArgument (target).getFullPathName().toRawUTF8(), &existing) == 0;
    return "writing " + (what.empty() ? "" : what + " ") + "'" + target + "' failed"
         + (firstError != 0 ? ": " + reason (firstError) : "") + (kept ? "; the file there is kept as it was" : "");
}
} // namespace molvane::render
