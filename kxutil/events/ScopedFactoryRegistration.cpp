#include "kxutil/events/ScopedFactoryRegistration.hpp"

#include <atomic>

#include <boost/thread/once.hpp>

#include "kxutil/events/EventMgr.hpp"
#include "kxutil/events/QVMShutdownEvent.hpp"

namespace kxutil {
namespace {

using foundation::msg_svc::eventmgr::ScopedConnection;

class Undo {
public:
    Undo(const boost::weak_ptr<void>& owner, const boost::function0<void>& function)
        : owner_(owner), function_(function) {}

    /// Takes its own share of `undo`, since the function may drop the last handle.
    static void runOnce(const std::shared_ptr<Undo> undo) {
        if (undo->claimed_.exchange(true)) {
            return;
        }
        const boost::shared_ptr<void> owner = undo->owner_.lock();
        if (!owner || !undo->function_) {
            return;
        }
        try {
            undo->function_();
        } catch (...) {
            undo->claimed_ = false;
            throw;
        }
    }

private:
    const boost::weak_ptr<void> owner_;
    const boost::function0<void> function_;
    std::atomic<bool> claimed_ = false;
};

}  // namespace

struct ScopedFactoryRegistration::Impl::State {
    std::shared_ptr<Undo> undo;
    ScopedConnection connection;
    boost::once_flag subscribed;
};

ScopedFactoryRegistration::Impl::Impl(const boost::weak_ptr<void>& owner,
                                      const boost::function0<void>& unregisterFunction,
                                      bool alsoOnShutdown)
    : state_(std::make_unique<State>()) {
    state_->undo = std::make_shared<Undo>(owner, unregisterFunction);
    if (alsoOnShutdown) {
        unregisterOnShutdown();
    }
}

ScopedFactoryRegistration::Impl::~Impl() {
    // The subscription ends first, so that an attempt that is failing in its handler is retried.
    ScopedConnection().swap(state_->connection);
    try {
        unregister();
    } catch (...) {
        // A destructor has nobody to tell.
    }
}

void ScopedFactoryRegistration::Impl::unregisterOnShutdown() {
    boost::call_once(state_->subscribed, [this] { registerForQVMShutdownEvent(); });
}

void ScopedFactoryRegistration::Impl::unregister() {
    Undo::runOnce(state_->undo);
}

void ScopedFactoryRegistration::Impl::registerForQVMShutdownEvent() {
    state_->connection.assign(
        eventmgr::createLocalEventMgr()->subscribe<eventmgr::QVMShutdownEvent>(
            [undo = state_->undo] { Undo::runOnce(undo); }));
}

ScopedFactoryRegistration::ScopedFactoryRegistration(const boost::shared_ptr<Impl>& impl)
    : impl_(impl) {}

void ScopedFactoryRegistration::unregister() {
    if (impl_) {
        impl_->unregister();
    }
}

}  // namespace kxutil
