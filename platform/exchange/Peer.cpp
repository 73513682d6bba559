#include "exchange/Peer.hpp"

#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "threadutil/WeakRegistry.hpp"

namespace foundation::msg_svc::exchange {
namespace {

auto& peers() {
    static core::util::Immortal<threadutil::WeakRegistry<std::string, std::weak_ptr<Peer>>> all;
    return *all;
}

}  // namespace

std::shared_ptr<Peer> Peer::named(const std::string& ownName, const std::string& name) {
    return peers().findOrMake(name, [&] { return std::make_shared<Peer>(ownName, name); });
}

Peer::Peer(std::string ownName, std::string name)
    : ownName_(std::move(ownName)), name_(std::move(name)) {}

Peer::~Peer() {
    peers().forget(name_);
}

std::shared_ptr<Link> Peer::link() {
    const std::lock_guard lock(mutex_);
    if (std::shared_ptr<Link> current = link_.lock(); current && current->isLive()) {
        return current;
    }
    std::shared_ptr<Link> opened;
    try {
        opened = Link::open(ownName_, name_, shared_from_this());
        for (const auto& entry : observers_) {
            if (const auto observer = entry.lock()) {
                observer->onNewLink(opened);
            }
        }
    } catch (const std::exception& error) {
        if (opened) {
            opened->close();
        }
        std::rethrow_exception(failureAt(name_, std::string("cannot be reached: ") + error.what()));
    }
    link_ = opened;
    return opened;
}

void Peer::observe(const std::shared_ptr<Observer>& observer) {
    const std::lock_guard lock(mutex_);
    std::erase_if(observers_, [](const auto& entry) { return entry.expired(); });
    observers_.push_back(observer);
    if (const std::shared_ptr<Link> current = link_.lock(); current && current->isLive()) {
        observer->onNewLink(current);
    }
}

}  // namespace foundation::msg_svc::exchange
