/*
 * Runs a command with its standard input and output on pipes. Output gathers in `unread_`, from
 * which `readLine` and `readAll` take their share. `status_` stays empty until `wait` has reaped
 * the child, and decides whether the process may still be signalled.
 */
#include "support/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "support/Waiting.hpp"

namespace support {
namespace {

constexpr int kCannotExecute = 127;
constexpr int kEndedBySignal = 128;

struct Pipe {
    Pipe() {
        // The flag keeps these descriptors out of other programs started meanwhile, which could
        // otherwise hold a pipe open. The copies that `dup2` makes don't inherit it.
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
    }
    int readEnd() const { return ends[0]; }
    int writeEnd() const { return ends[1]; }

    std::array<int, 2> ends{};
};

void addOwnEnvironment(std::vector<std::string>& entries) {
    for (char** own = environ; *own != nullptr; ++own) {
        const std::string_view entry = *own;
        // Includes the `=`, so `PATH=` doesn't match `PATHS=x`. Entries given by the caller win
        // over inherited ones.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        if (std::ranges::none_of(entries, [&](const auto& set) { return set.starts_with(name); })) {
            entries.emplace_back(entry);
        }
    }
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    // The extra slot stays null, as `execve` needs. The pointers reach into `strings`, which must
    // stay unchanged while they are used.
    std::vector<char*> pointers(strings.size() + 1, nullptr);
    std::ranges::transform(strings, pointers.begin(),
                           [](std::string& text) { return text.data(); });
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> command, std::vector<std::string> environment,
                           Errors errors) {
    addOwnEnvironment(environment);
    // Built before the fork, because the child of a threaded process must not allocate memory.
    const std::vector<char*> arguments = pointersTo(command);
    const std::vector<char*> variables = pointersTo(environment);
    const Pipe input;
    const Pipe output;
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(input.readEnd(), STDIN_FILENO);
        ::dup2(output.writeEnd(), STDOUT_FILENO);
        if (errors == Errors::InOutput) {
            ::dup2(output.writeEnd(), STDERR_FILENO);
        }
        ::execve(arguments.front(), arguments.data(), variables.data());
        ::_exit(kCannotExecute);
    }
    ::close(input.readEnd());
    ::close(output.writeEnd());
    input_ = input.writeEnd();
    output_ = output.readEnd();
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeInput();
    ::close(output_);
}

std::string ChildProcess::readLine() {
    std::size_t end = 0;
    // Given `a`, a newline and `b`, this returns `a` and keeps `b` for the next read.
    while ((end = unread_.find('\n')) == std::string::npos) {
        if (!readMore()) {
            throw std::runtime_error("the child's output ended within the line '" + unread_ + "'");
        }
    }
    std::string line = unread_.substr(0, end);
    unread_.erase(0, end + 1);
    return line;
}

std::string ChildProcess::readAll() {
    while (readMore()) {
    }
    return std::exchange(unread_, {});
}

bool ChildProcess::readMore() {
    pollfd request{.fd = output_, .events = POLLIN, .revents = 0};
    // Also wakes at the end of output, where `read` gives 0. The deadline applies to each wait,
    // not to the whole output.
    if (::poll(&request, 1, std::chrono::milliseconds(kDeadline).count()) == 0) {
        throw std::runtime_error("the child wrote nothing by the deadline");
    }
    std::array<char, 4096> bytes{};
    const ssize_t count = ::read(output_, bytes.data(), bytes.size());
    unread_.append(bytes.data(), static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    return count > 0;
}

void ChildProcess::closeInput() {
    if (input_ >= 0) {
        ::close(std::exchange(input_, -1));
    }
}

void ChildProcess::signal(int number) const {
    // Once the child is reaped, its pid may belong to another process.
    if (!status_) {
        ::kill(pid_, number);
    }
}

int ChildProcess::wait() {
    if (!status_) {
        int status = 0;
        // Polls, since a blocking `waitpid` would ignore the deadline.
        if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) {
            throw std::runtime_error("the child did not end by the deadline");
        }
        // Exit code 3 gives 3, and death by `SIGKILL`, signal 9, gives 128 + 9 = 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kEndedBySignal + WTERMSIG(status);
    }
    return *status_;
}

void ChildProcess::kill() {
    signal(SIGKILL);
    wait();
}

}  // namespace support
