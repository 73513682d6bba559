#pragma once

#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace support {

/// A second process, with pipes to its standard input and output. It is killed at the end of the
/// scope, and when the thread that started it ends. Every wait throws `std::runtime_error` at the
/// deadline. One thread at a time, except for `signal`.
///
///     ChildProcess host({HOST_PROGRAM, "--exchange", name});
///     host.readLine();  // it is ready
///     ...
///     host.signal(SIGTERM);
///     EXPECT_EQ(host.wait(), 0);
class ChildProcess {
public:
    /// Where its standard error goes: to the test's own, or into its standard output.
    enum class Errors { Inherited, InOutput };

    /// `command` begins with the program's path. `environment` holds "NAME=value" entries, which
    /// override the test's own.
    explicit ChildProcess(std::vector<std::string> command,
                          std::vector<std::string> environment = {},
                          Errors errors = Errors::Inherited);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const noexcept { return pid_; }

    /// Without its newline. Throws when the output ends first.
    std::string readLine();

    /// All the rest of its output.
    std::string readAll();

    void closeInput();
    void signal(int number) const;

    /// Its exit status, or 128 plus the number of the signal that ended it.
    int wait();

    /// SIGKILL, and `wait`.
    void kill();

private:
    bool readMore();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string unread_;
    std::optional<int> status_;
};

}  // namespace support
