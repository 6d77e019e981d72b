/*
 * Wraps descriptors 0, 1 and 2 so that reads and writes behave as blocking ones even on a
 * non-blocking descriptor. A call interrupted by a signal is repeated, one that is not ready waits
 * in poll, and another error ends it. Both output functions share write_all.
 * open_as_standard_input puts a file on descriptor 0, where read_standard_input then finds it.
 */
#include "standard_streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Waits until a stream left in non-blocking mode by whoever started the program is ready again.
void wait_until_ready(int fd, short events)
{
    pollfd ready{fd, events, 0};
    // No time limit. An error or hang-up also ends the wait, and the caller's repeated read or
    // write then reports it.
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

bool write_all(int fd, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            // A write may take only part: after 4 of 10 bytes, the loop goes on with the other 6.
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_until_ready(fd, POLLOUT);
        }
        else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

std::size_t read_standard_input(std::span<char> buffer)
{
    for (;;) {
        const ssize_t size = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (size >= 0) {
            return static_cast<std::size_t>(size);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_until_ready(STDIN_FILENO, POLLIN);
        }
        else if (errno != EINTR) {
            return 0;
        }
    }
}

bool write_standard_output(std::span<const char> bytes)
{
    return write_all(STDOUT_FILENO, bytes);
}

void write_standard_error_line(std::string_view message)
{
    // Joined first, so that the message and its line end are offered in one write.
    std::string line(message);
    line += '\n';
    write_all(STDERR_FILENO, line);
}

int open_as_standard_input(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) {
        return errno;
    }
    // A directory opens; only a read of it fails.
    struct stat status {};
    int error = fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    // open gives the lowest free descriptor, so with standard input closed fd can already be 0; it
    // then needs no copy, and closing it below would lose the file.
    if (error == 0 && fd != STDIN_FILENO && dup2(fd, STDIN_FILENO) < 0) {
        // Saved at once, since close may change errno.
        error = errno;
    }
    if (fd != STDIN_FILENO) {
        ::close(fd);
    }
    return error;
}

bool standard_output_is_terminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

bool standard_input_is_terminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool standard_error_may_follow_prompt()
{
    // The prompt is on the terminal only when standard output is.
    return isatty(STDERR_FILENO) == 1 && standard_output_is_terminal();
}
