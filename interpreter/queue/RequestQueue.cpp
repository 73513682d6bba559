/*
 * Orders waiting requests by lane and arrival. Each lane is a list in order of arrival, and an
 * index from id to list position lets `remove` work without a search. `next` only looks; the
 * caller takes the request out with `remove`.
 */
#include "queue/RequestQueue.hpp"

#include <utility>

namespace iqm {

void RequestQueue::push(RequestPtr request) {
    // Copied first, because the request is moved away in the call that also needs the id.
    const IDType id = request->id;
    std::list<Entry>& lane = lanes_[laneOf(*request)];
    places_.emplace(id, lane.insert(lane.end(), {++arrivals_, std::move(request)}));
}

const Request* RequestQueue::next(DequeuePoint point) const {
    if (point == DequeuePoint::BetweenUrgentStatements) {
        return oldestOf(UrgentTasks, UrgentTasks);
    }
    const Request* const urgent = oldestOf(UrgentTasks, UrgentCommands);
    if (urgent != nullptr || point == DequeuePoint::BetweenStatements) {
        return urgent;
    }
    if (point == DequeuePoint::DebugPrompt) {
        return oldestOf(AnyPrompt, DebugPrompt);
    }
    // The two fronts compete by arrival: number 3 in one lane runs before number 5 in the other.
    // Idle requests get a turn only when both lanes and the urgent ones are empty.
    const Request* const ordinary = oldestOf(AnyPrompt, NonDebugPrompt);
    return ordinary != nullptr ? ordinary : oldestOf(Idle, Idle);
}

RequestPtr RequestQueue::remove(const IDType& id) {
    const auto place = places_.extract(id);
    if (place.empty()) {
        return nullptr;
    }
    RequestPtr request = std::move(place.mapped()->request);
    // The request has left its entry but still exists, so its lane can be worked out from it.
    lanes_[laneOf(*request)].erase(place.mapped());
    return request;
}

std::vector<RequestPtr> RequestQueue::removeIf(
    const std::function<bool(const Request&)>& isUnwanted) {
    std::vector<RequestPtr> removed;
    for (std::list<Entry>& lane : lanes_) {
        for (auto entry = lane.begin(); entry != lane.end();) {
            // Steps on before `remove` erases the entry; erasing from a list leaves the other
            // iterators valid.
            if (const Request& request = *(entry++)->request; isUnwanted(request)) {
                removed.push_back(remove(request.id));
            }
        }
    }
    return removed;
}

RequestQueue::Lane RequestQueue::laneOf(const Request& request) {
    switch (request.mode) {
        case DequeueMode::DEQUEUE_AT_PPE:
            return request.kind == Request::Kind::Task ? UrgentTasks : UrgentCommands;
        case DequeueMode::DEQUEUE_AT_NON_DEBUG_PROMPT: return NonDebugPrompt;
        case DequeueMode::DEQUEUE_AT_DEBUG_PROMPT: return DebugPrompt;
        case DequeueMode::DEQUEUE_AT_IDLE: return Idle;
        default: return AnyPrompt;
    }
}

const Request* RequestQueue::oldestOf(Lane first, Lane second) const {
    const Entry* oldest = nullptr;
    for (const Lane lane : {first, second}) {
        // With the same lane given twice, the second round changes nothing, as the comparison is
        // strict.
        if (!lanes_[lane].empty() &&
            (oldest == nullptr || lanes_[lane].front().arrival < oldest->arrival)) {
            oldest = &lanes_[lane].front();
        }
    }
    return oldest != nullptr ? oldest->request.get() : nullptr;
}

}  // namespace iqm
