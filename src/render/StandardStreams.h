#pragma once

#include <ostream>
#include <string>

namespace molvane::render
{
// Run first in main(). SIGPIPE is ignored, so a pipe whose reader has gone
// (molvane-render ... | head -1) fails a write to standard output instead of ending the program
// in the middle of a batch. A standard stream that is closed (>&-) gets /dev/null opened
// read-only in its place: no file the renderer opens can take its number, and a write to it
// still fails, to be noticed as a closed pipe is.
void guardStandardStreams();

// The lines a render prints on standard output, which may be closed. The first line that
// cannot be written is reported once on err; the renders go on and the exit status is theirs.
class ResultLines
{
public:
    ResultLines (std::ostream& out, std::ostream& err);

    // Prints one line; the newline is added.
    void print (const std::string& line);

private:
    std::ostream& out;
    std::ostream& err;
    bool reported = false;
};
} // namespace molvane::render
