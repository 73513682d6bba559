/*
 * Keeps one channel for each event manager id and starts watching the subscriptions to its event
 * types on construction.
 */
#include "queue/EventChannel.hpp"

#include <map>
#include <mutex>

#include "foundation/core/util/Immortal.hpp"

namespace iqm {

using foundation::msg_svc::eventmgr::EmID;

const EventChannel& EventChannel::of(EmID id) {
    static constinit std::mutex mutex;
    static foundation::core::util::Immortal<std::map<EmID, EventChannel>> channels;
    const std::lock_guard lock(mutex);
    // Builds the channel only on the first call for an id. Map nodes do not move, so earlier
    // references stay valid.
    return channels->try_emplace(id, id).first->second;
}

EventChannel::EventChannel(EmID id)
    : manager_(foundation::msg_svc::eventmgr::createLocalEventMgr(id)) {
    std::apply([this](auto&... watch) { (watch.begin(manager_), ...); }, watches_);
}

}  // namespace iqm
