/*
 * A lost reader or closed descriptor becomes an ordinary write error, which ResultLines sees as a
 * failed stream.
 */
#include "StandardStreams.h"

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace molvane::render
{
void guardStandardStreams()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    ::sigaction (SIGPIPE, &ignore, nullptr);

    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
    {
        if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int placeholder = ::open ("/dev/null", O_RDONLY);
        // open() takes the lowest free number, normally fd itself as the loop goes upwards;
        // closing it then would undo the repair.
        if (placeholder >= 0 && placeholder != fd)
        {
            ::dup2 (placeholder, fd);
            ::close (placeholder);
        }
    }
}

ResultLines::ResultLines (std::ostream& o, std::ostream& e) : out (o), err (e) {}

void ResultLines::print (const std::string& line)
{
    // The flush in std::endl makes a failed write show here, not lines later.
    out << line << std::endl;
    if (out.fail() && ! reported)
    {
        reported = true;
        err << "molvane-render: standard output is closed: the renders go on, their lines are lost" << std::endl;
    }
}
} // namespace molvane::render
