#include "transport/Listener.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "foundation/core/util/Immortal.hpp"
#include "threadutil/ServiceLog.hpp"
#include "threadutil/ServiceThreads.hpp"

namespace foundation::msg_svc::transport {
namespace {

/// How long to wait for file descriptors or threads when the process has run out of them.
constexpr std::chrono::milliseconds kAcceptRetryDelay{20};

const char* absolutePathIn(const char* variable) {
    const char* const value = ::secure_getenv(variable);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

const std::string& directory() {
    static core::util::Immortal<std::string> path([] {
        if (const char* const runtime = absolutePathIn("XDG_RUNTIME_DIR")) {
            return std::string(runtime) + "/kxutil";
        }
        const char* const temporary = absolutePathIn("TMPDIR");
        return std::string(temporary != nullptr ? temporary : "/tmp") + "/kxutil-" +
               std::to_string(::geteuid());
    }());
    return *path;
}

FileDescriptor openPrivateDirectory() {
    const std::string& path = directory();
    ::mkdir(path.c_str(), S_IRWXU);
    const std::string what = "the socket directory " + path;
    FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                          what.c_str());
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw std::runtime_error(what + " is not private to this user");
    }
    return opened;
}

std::string pathOf(const std::string& name) {
    return directory() + '/' + name;
}

bool isListenedOn(const std::string& path) {
    try {
        Socket::connect(path);
        return true;
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::connection_refused &&
            error.code() != std::errc::no_such_file_or_directory) {
            throw;
        }
        return false;
    }
}

Socket claim(const std::string& path) {
    // Of two processes that find the same stale file, one must not remove the other's new one.
    const FileDescriptor lock = openPrivateDirectory();
    while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    if (isListenedOn(path)) {
        throw std::runtime_error("another process holds that name");
    }
    ::unlink(path.c_str());
    return Socket::listen(path);
}

void acceptAll(const Socket& listener, const std::function<void(Socket)>& onConnection) {
    while (!threadutil::serviceIsEnding()) {
        try {
            std::optional<Socket> accepted = listener.accept();
            if (!accepted) {
                return;
            }
            onConnection(std::move(*accepted));
        } catch (const std::exception&) {
            threadutil::logUnhandled("a connection was not accepted");
            std::this_thread::sleep_for(kAcceptRetryDelay);
        }
    }
}

}  // namespace

void checkExchangeName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        throw std::invalid_argument("'" + name + "' is not a valid exchange name");
    }
    if (directory().size() + 1 + name.size() > Socket::kMaxPathLength) {
        throw std::invalid_argument("the exchange name '" + name +
                                    "' is too long for a socket in " + directory());
    }
}

Socket connectToExchange(const std::string& name) {
    openPrivateDirectory();
    return Socket::connect(pathOf(name));
}

void listenAsExchange(const std::string& name, std::function<void(Socket)> onConnection) {
    const std::string path = pathOf(name);
    const auto listener = std::make_shared<const Socket>(claim(path));
    const auto giveUp = [path, listener] {
        ::unlink(path.c_str());  // first: once nobody listens, the file may be a successor's
        listener->stopReceiving();
    };
    try {
        threadutil::startServiceThread("kx-listener",
                                       [listener, onConnection = std::move(onConnection)] {
                                           acceptAll(*listener, onConnection);
                                       });
    } catch (...) {
        giveUp();
        throw;
    }
    if (!threadutil::atServiceExit(threadutil::ExitStep::Stop, giveUp)) {
        giveUp();
    }
}

}  // namespace foundation::msg_svc::transport
