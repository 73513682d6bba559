#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "eventmgr/Subscribers.hpp"
#include "exchange/Link.hpp"
#include "exchange/Peer.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "transport/Channel.hpp"

namespace foundation::msg_svc::eventmgr {

/// The receiving end of a remote manager's connection, and the thread that calls its handlers. It
/// lasts for one life of the peer at most, and its last act is a `ShutdownEvent` for its
/// subscribers. `Feed` is the other end. Any thread may call anything.
class EventStream : public std::enable_shared_from_this<EventStream> {
public:
    using Subscribers = std::map<std::uint64_t, std::shared_ptr<Subscriber>>;

    /// Delivers nothing before `predecessor`, if there is one, has ended. Throws
    /// `std::runtime_error` when the peer cannot be reached.
    static std::shared_ptr<EventStream> open(const exchange::Peer& peer,
                                             const std::shared_ptr<exchange::Link>& link,
                                             EmID farID, const Subscribers& subscribers,
                                             std::shared_ptr<EventStream> predecessor);

    EventStream(const exchange::Peer& peer, const std::shared_ptr<exchange::Link>& link,
                EmID farID);

    /// Numbers ascend. False, and nothing is done, when the stream takes no more subscribers.
    bool subscribe(std::uint64_t number, const std::shared_ptr<Subscriber>& subscriber);
    void unsubscribe(std::uint64_t number);
    void flush();

    /// Events that have already arrived are still delivered.
    void close() noexcept { channel_.close(); }

private:
    struct Entry {
        std::uint64_t number;
        std::shared_ptr<Subscriber> subscriber;
    };

    enum class State { Open, Ending, Ended };

    void run(std::shared_ptr<EventStream> predecessor);
    bool hasSubscribers();
    void advanceTo(State state);
    void receiveAll();
    void handle(transport::Frame frame);
    void deliver(const EventPtr& event, std::uint64_t firstNumber, std::uint64_t lastNumber);
    void letEarlierRepliesPass();
    void tellFarSide(const exchange::Message& message);

    const EmID farID_;
    const std::string peerName_;
    const exchange::IDType id_;
    exchange::IDType lineage_ = id_;  // the id of the manager's first stream
    const std::weak_ptr<exchange::Link> link_;
    transport::Channel channel_;
    std::uint64_t lastInForce_ = 0;  // the delivery thread's

    std::mutex mutex_;
    std::condition_variable progress_;
    SnapshotList<Entry> entries_;
    State state_ = State::Open;
    std::uint64_t flushesAsked_ = 0;
    std::uint64_t flushesDone_ = 0;
};

}  // namespace foundation::msg_svc::eventmgr
