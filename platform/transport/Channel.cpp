#include "transport/Channel.hpp"

#include <mutex>
#include <set>
#include <stdexcept>

#include "foundation/core/util/Immortal.hpp"
#include "threadutil/ServiceThreads.hpp"

namespace foundation::msg_svc::transport {

/// The channels that the exit has to end.
class Channel::Registry {
public:
    static Registry& instance() {
        static core::util::Immortal<Registry> registry;
        [[maybe_unused]] static const bool registered =
            threadutil::atServiceExit(threadutil::ExitStep::Stop, [] { registry->finishAll(); });
        return *registry;
    }

    void add(Channel& channel) {
        const std::lock_guard lock(mutex_);
        if (threadutil::serviceIsEnding()) {
            throw std::runtime_error("the message service has ended");
        }
        channels_.insert(&channel);
    }

    void remove(Channel& channel) {
        const std::lock_guard lock(mutex_);
        channels_.erase(&channel);
    }

private:
    void finishAll() {
        const std::lock_guard lock(mutex_);
        for (Channel* const channel : channels_) {
            channel->close();
        }
    }

    std::mutex mutex_;
    std::set<Channel*> channels_;
};

Channel::Channel(Socket socket)
    : socket_(std::make_shared<const Socket>(std::move(socket))),
      writer_(std::make_shared<FrameWriter>(socket_)) {
    if (!socket_->peerIsSameUser()) {
        throw std::runtime_error("the peer belongs to another user");
    }
    Registry::instance().add(*this);
}

Channel::~Channel() {
    Registry::instance().remove(*this);
    close();
}

std::optional<Greeting> Channel::receiveGreeting(Timeout timeout) {
    do {
        if (auto greeting = parser_.takeGreeting()) {
            return greeting;
        }
    } while (receiveMore(timeout));
    return std::nullopt;
}

std::optional<Frame> Channel::receiveFrame() {
    while (!threadutil::serviceIsEnding()) {
        if (auto frame = parser_.takeFrame()) {
            return frame;
        }
        if (!receiveMore(std::nullopt)) {
            break;
        }
    }
    return std::nullopt;
}

bool Channel::receiveMore(Timeout timeout) {
    const std::span<char> space =
        parser_.space(parser_.asksWhatWaits() ? socket_->waiting() : std::size_t{0});
    std::optional<std::size_t> count;
    const auto received = [&] { return (count = socket_->tryReceive(space)).has_value(); };
    if (!spin_.until(received)) {
        do {
            if (!socket_->waitToReceive(timeout)) {
                throw ProtocolError("it does not answer");
            }
        } while (!received());
    }
    parser_.commit(*count);
    return *count > 0;
}

void Channel::close() noexcept {
    if (threadutil::serviceIsEnding()) {
        writer_->finish();
    } else {
        writer_->close();
    }
    socket_->stopReceiving();
}

}  // namespace foundation::msg_svc::transport
