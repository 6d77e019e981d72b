/*
 * Forks a child whose standard streams lead to pipes, files, devices or nowhere, and replaces it
 * with the command under test. The parent then drives everything from one poll loop: it writes
 * input as the pipe has room and gathers both outputs until both have ended or the deadline
 * passes, then reaps the child. Which pipe ends are still open is the state that steers the loop:
 * an end set to -1 is finished and no longer watched. Both sides must drop the ends they do not
 * use, or an end of input or output never arrives.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

// Close-on-exec keeps the program from inheriting the raw ends. Holding the write end of its own
// input, it would never see that input end. The copies dup2 makes lack the flag, so the standard
// streams survive.
Pipe make_pipe()
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {ends[0], ends[1]};
}

// Leaves -1 behind, so a second call does nothing and cannot close a descriptor number reused
// since.
void close_if_open(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// The bytes in a file of their own, unlinked, read from its start.
int file_holding(const std::string& bytes)
{
    std::FILE* const file = std::tmpfile();
    if (file == nullptr) {
        throw std::runtime_error("cannot make the input file");
    }
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // The duplicate below shares this file offset, so rewinding here is what makes the program
    // read from the first byte. It also outlives fclose, which closes only the original
    // descriptor.
    std::rewind(file);
    const int input_file = written ? fcntl(fileno(file), F_DUPFD_CLOEXEC, 0) : -1;
    std::fclose(file);
    if (input_file < 0) {
        throw std::runtime_error("cannot write the input file");
    }
    return input_file;
}

// Runs in the forked child. Setup failures that are checked leave by _exit, which skips the exit
// handlers and stream buffers copied from the test.
[[noreturn]] void become_program(const ProgramStart& start, const Pipe& in, int input_file,
                                 const Pipe& out, const Pipe& err)
{
    setsid();
    // As a shell starts it: the test's own ignoring of SIGPIPE is not the program's.
    std::signal(SIGPIPE, SIG_DFL);
    switch (start.input_from) {
    case InputFrom::bytes:
        dup2(in.read_end, STDIN_FILENO);
        break;
    case InputFrom::non_blocking_pipe:
    case InputFrom::non_blocking_pipe_late:
        dup2(in.read_end, STDIN_FILENO);
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        break;
    case InputFrom::file:
        dup2(input_file, STDIN_FILENO);
        break;
    case InputFrom::closed:
        close(STDIN_FILENO);
        break;
    case InputFrom::directory:
        dup2(open("/", O_RDONLY | O_DIRECTORY), STDIN_FILENO);
        break;
    case InputFrom::write_only:
        dup2(open("/dev/null", O_WRONLY), STDIN_FILENO);
        break;
    }
    // Comes before the exec, so a command given as a relative path with a slash is looked up from
    // this directory.
    if (!start.directory.empty() && chdir(start.directory.c_str()) != 0) {
        _exit(126);
    }
    // The write end of a pipe whose read end is closed.
    const auto pipe_without_reader = [] {
        // Writing to such a pipe raises SIGPIPE, which ends a program that keeps the default
        // action, or fails with EPIPE in one that ignores it.
        std::array<int, 2> ends{};
        if (pipe(ends.data()) != 0) {
            _exit(126);
        }
        close(ends[0]);
        return ends[1];
    };
    switch (start.output_to) {
    case OutputTo::captured:
    case OutputTo::captured_with_errors:
    case OutputTo::errors_to_pipe_without_reader:
        dup2(out.write_end, STDOUT_FILENO);
        break;
    case OutputTo::full_disk: {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        break;
    }
    case OutputTo::closed:
        close(STDOUT_FILENO);
        break;
    case OutputTo::pipe_without_reader:
        dup2(pipe_without_reader(), STDOUT_FILENO);
        break;
    }
    // With errors captured together, both streams share one pipe and keep their order of writing;
    // standard_error then stays empty.
    dup2(start.output_to == OutputTo::captured_with_errors            ? out.write_end
         : start.output_to == OutputTo::errors_to_pipe_without_reader ? pipe_without_reader()
                                                                      : err.write_end,
         STDERR_FILENO);
    exec_command(start.command);
}

// Input held back until the program has waited for it this long, from its first prompt on.
constexpr std::chrono::seconds input_held_back{1};

} // namespace

void exec_command(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    // Returns only on failure. The message then goes to whatever standard error has become, so a
    // captured run shows it in standard_error.
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
}

// Sums the first number of each thread's schedstat, in nanoseconds. Threads that have already
// ended are not counted, so a difference between two calls covers only threads still there.
std::optional<std::chrono::nanoseconds> processor_time(pid_t process)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    std::error_code error;
    std::chrono::nanoseconds used{};
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        long long task_used = 0;
        std::FILE* const file = std::fopen((task.path() / "schedstat").c_str(), "r");
        if (file == nullptr) {
            continue; // a thread that has just ended
        }
        if (std::fscanf(file, "%lld", &task_used) == 1) {
            used += std::chrono::nanoseconds(task_used);
        }
        std::fclose(file);
    }
    if (error) {
        return std::nullopt;
    }
    return used;
}

// Must be constructed while a test is running, since current_test_info is null otherwise.
Folder::Folder()
{
    // Named after the test and the process, so that no two tests share one.
    const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("srednia-") + test->test_suite_name() + "." + test->name() +
                       "-" + std::to_string(getpid());
    // Names of parameterised tests contain '/', which would otherwise split the name into nested
    // folders.
    std::replace(name.begin(), name.end(), '/', '-');
    path_ = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

Folder::~Folder()
{
    std::filesystem::remove_all(path_);
}

std::string Folder::write(const std::string& name, const std::string& bytes) const
{
    const std::filesystem::path file = std::filesystem::path(path_) / std::filesystem::u8path(name);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
}

ProgramRun run_program(const ProgramStart& start)
{
    // The program may end before it has read all of its input; that is not the test's failure.
    std::signal(SIGPIPE, SIG_IGN);

    Pipe in = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    const bool input_in_file = start.input_from == InputFrom::file;
    int input_file = input_in_file ? file_holding(start.standard_input) : -1;
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        become_program(start, in, input_file, out, err);
    }
    // While the parent held a write end of an output pipe, reading it would never reach the end,
    // and every run would last until its timeout.
    close_if_open(input_file);
    close_if_open(in.read_end);
    close_if_open(out.write_end);
    close_if_open(err.write_end);
    // A blocking write could deadlock: the program stuck on a full output pipe, the test stuck on
    // a full input pipe.
    fcntl(in.write_end, F_SETFL, O_NONBLOCK);

    // The input not yet written, refilled from the source as it is written.
    std::string pending =
        start.input_source || input_in_file ? std::string() : start.standard_input;
    std::size_t written = 0;
    std::vector<char> piece(start.input_source ? 1 << 20 : 0);
    const auto refill = [&] {
        // At the start both sides are 0, so the source is asked at once. When it answers 0 bytes
        // they are equal again, and the pipe is closed below. Without a source, 5 bytes written as
        // 3 and then 2 close it when written reaches 5.
        if (written == pending.size() && start.input_source) {
            pending.assign(piece.data(), start.input_source(piece));
            written = 0;
        }
        if (written == pending.size()) {
            close_if_open(in.write_end);
        }
    };
    // Held back: none of the input, and the pipe open, until the program has waited long enough.
    bool holding_input = start.input_from == InputFrom::non_blocking_pipe_late;
    std::optional<std::chrono::steady_clock::time_point> waiting_since;
    std::optional<std::chrono::nanoseconds> used_before_waiting;
    if (!holding_input) {
        refill();
    }

    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + start.timeout;
    while (out.read_end >= 0 || err.read_end >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (holding_input && !waiting_since && !run.standard_output.empty()) {
            waiting_since = now;
            used_before_waiting = processor_time(child);
        }
        if (holding_input && waiting_since && now - *waiting_since >= input_held_back) {
            const std::optional<std::chrono::nanoseconds> used_by_now = processor_time(child);
            if (used_before_waiting && used_by_now) {
                // 20 ms of processor time over a 1 s wait gives 0.02; one thread spinning
                // throughout gives about 1.
                const std::chrono::duration<double> used = *used_by_now - *used_before_waiting;
                const std::chrono::duration<double> waited = now - *waiting_since;
                run.processor_share_while_waiting = used / waited;
            }
            holding_input = false;
            refill();
        }
        auto until = deadline;
        if (holding_input && waiting_since) {
            // Wakes the loop when the hold ends, even if the program stays silent: 0.4 s after the
            // prompt, poll sleeps at most 600 ms.
            until = std::min(until, *waiting_since + input_held_back);
        }
        // Rounded up, since 0.3 ms cut to 0 would make poll return at once and the loop spin. A
        // negative timeout would make poll wait without limit.
        const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(until - now),
                                   std::chrono::milliseconds{0});
        if (now >= deadline) {
            kill(child, SIGKILL);
            run.timed_out = true;
            break;
        }
        // poll skips negative descriptors and reports no events for them, which drops closed
        // streams and input still held back.
        std::array<pollfd, 3> watched{{{out.read_end, POLLIN, 0},
                                       {err.read_end, POLLIN, 0},
                                       {holding_input ? -1 : in.write_end, POLLOUT, 0}}};
        if (poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        std::array<char, 65536> chunk{};
        const std::array<std::pair<int*, std::string*>, 2> outputs{
            {{&out.read_end, &run.standard_output}, {&err.read_end, &run.standard_error}}};
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // A hang-up may come without POLLIN. The read must still happen, as its 0 is what
            // closes the end and lets the loop finish.
            if ((watched.at(i).revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t size = read(*outputs.at(i).first, chunk.data(), chunk.size());
            if (size > 0) {
                outputs.at(i).second->append(chunk.data(), static_cast<std::size_t>(size));
            }
            else if (size == 0 || errno != EINTR) {
                close_if_open(*outputs.at(i).first);
            }
        }
        // POLLERR means the reader has gone. The write then fails with EPIPE, SIGPIPE being
        // ignored, and the input is closed below; EAGAIN and EINTR leave it open for another
        // round.
        if ((watched[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t size =
                write(in.write_end, pending.data() + written, pending.size() - written);
            if (size > 0) {
                written += static_cast<std::size_t>(size);
                refill();
            }
            else if (size < 0 && errno != EAGAIN && errno != EINTR) {
                close_if_open(in.write_end);
            }
        }
    }
    // Closed before the wait, so a program that has shut its outputs but still reads gets its end
    // of input.
    close_if_open(in.write_end);
    close_if_open(out.read_end);
    close_if_open(err.read_end);

    int status = 0;
    rusage usage{};
    // Also reaps a child killed at the timeout, whose end_signal is then SIGKILL. wait4 gives the
    // resource usage of this child alone, with its peak memory in KiB on Linux.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peak_memory_kib = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status)) {
        run.end_signal = WTERMSIG(status);
    }
    return run;
}
