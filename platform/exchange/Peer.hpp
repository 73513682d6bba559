#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "exchange/Link.hpp"

namespace foundation::msg_svc::exchange {

/// Whichever other process holds one exchange name, now or later. It has one live link at most, and
/// opens a new one when that is needed. The process has one `Peer` for each name in use.
class Peer : public std::enable_shared_from_this<Peer> {
public:
    class Observer {
    public:
        /// Runs under the peer's lock, before anybody else can send on `link`. If it throws, the
        /// link is closed.
        virtual void onNewLink(const std::shared_ptr<Link>& link) = 0;

    protected:
        ~Observer() = default;
    };

    static std::shared_ptr<Peer> named(const std::string& ownName, const std::string& name);

    Peer(std::string ownName, std::string name);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    const std::string& ownName() const noexcept { return ownName_; }
    const std::string& name() const noexcept { return name_; }

    /// Throws `ExchangeError` when the peer cannot be reached.
    std::shared_ptr<Link> link();

    /// Tells `observer` of each link from now on, beginning with the live one if there is one.
    void observe(const std::shared_ptr<Observer>& observer);

private:
    const std::string ownName_;
    const std::string name_;

    std::mutex mutex_;
    std::weak_ptr<Link> link_;  // its reader owns it
    std::vector<std::weak_ptr<Observer>> observers_;
};

}  // namespace foundation::msg_svc::exchange
