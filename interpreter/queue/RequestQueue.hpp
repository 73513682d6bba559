#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

#include "queue/Request.hpp"

namespace iqm {

/// Where a context stands when it looks for a request to run.
enum class DequeuePoint {
    Prompt,
    DebugPrompt,
    BetweenStatements,

    /// The command is a `DEQUEUE_AT_PPE` request itself. Further commands of that mode wait, or
    /// they would run in reverse order and pile up on the stack; tasks do not.
    BetweenUrgentStatements,
};

/// The waiting requests of a context, in a lane for each class of dequeue mode. All but `removeIf`
/// takes constant time. Not thread-safe.
class RequestQueue {
public:
    static bool isUrgent(const Request& request) {
        return request.mode == DequeueMode::DEQUEUE_AT_PPE;
    }

    bool contains(const IDType& id) const { return places_.contains(id); }

    /// Its id must be new to the queue.
    void push(RequestPtr request);

    /// The request that is to run next at `point`, or null.
    const Request* next(DequeuePoint point) const;

    /// Null when there is none.
    RequestPtr remove(const IDType& id);

    std::vector<RequestPtr> removeIf(const std::function<bool(const Request&)>& isUnwanted);

private:
    enum Lane { UrgentTasks, UrgentCommands, AnyPrompt, NonDebugPrompt, DebugPrompt, Idle, kLanes };

    struct Entry {
        std::uint64_t arrival;
        RequestPtr request;
    };

    static Lane laneOf(const Request& request);
    const Request* oldestOf(Lane first, Lane second) const;

    std::array<std::list<Entry>, kLanes> lanes_;
    std::unordered_map<IDType, std::list<Entry>::iterator> places_;
    std::uint64_t arrivals_ = 0;
};

}  // namespace iqm
