#include "context/Endpoint.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "context/Loans.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/msg_svc/exchange/LostSenders.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/cmddistributor/IIPRunNowMessage.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "kxutil/matrixref/ReleaseRefMessage.hpp"

namespace iqm::endpoint {
namespace {

using namespace cmddistributor;
using namespace foundation::msg_svc::exchange;
using foundation::msg_svc::eventmgr::EmID;
using foundation::msg_svc::eventmgr::SessionEmId;
using kxutil::contextmgr::QcrID;
using kxutil::matrixref::MatrixRefServiceAPI;

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Worker>> workers;

    /// They outlast their contexts, because a context id gets a distributor only once.
    std::map<QcrID, boost::shared_ptr<CmdDistributor>> distributors;
};

Registry& registry() {
    static foundation::core::util::Immortal<Registry> registry;
    return *registry;
}

std::vector<std::shared_ptr<Worker>> allWorkers() {
    const std::lock_guard lock(registry().mutex);
    return registry().workers;
}

/// Throws the `RuntimeException` that the sender is to get.
std::shared_ptr<Worker> workerFor(const IIPEnqueueMessage& message) {
    const auto instance = message.getQvmID().value_or(kxutil::contextmgr::UndefinedQvmID);
    const bool namesInstance = instance != kxutil::contextmgr::UndefinedQvmID;
    {
        const std::lock_guard lock(registry().mutex);
        for (const auto& worker : registry().workers) {
            // A local distributor keeps the instance that it was first made for.
            if (worker->qcrID() == message.getQcrID() &&
                (!namesInstance || instance == worker->qvmID() || message.getEventMgr())) {
                return worker;
            }
        }
    }
    throw RuntimeException(
        kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR,
        "there is no runtime context " + std::to_string(message.getQcrID().value) +
            (namesInstance ? " with the execution instance " + std::to_string(instance.value)
                           : ""));
}

/// A caller in another process that listens to the wrong one of the two managers would wait for
/// ever for its last event, so that manager is used if nobody listens to the right one.
const EventChannel& channelFor(const IIPEnqueueMessage& message, const Worker& worker) {
    if (const auto& callers = message.getEventMgr()) {
        return EventChannel::of(callers->getEmID());
    }
    const EmID instance(worker.qvmID().value);
    const bool namesInstance = message.getQvmID() == worker.qvmID();
    const EventChannel& named = EventChannel::of(namesInstance ? instance : SessionEmId);
    if (named.hasSubscribers<detail::LastIIPEvent>()) {
        return named;
    }
    const EventChannel& other = EventChannel::of(namesInstance ? SessionEmId : instance);
    return other.hasSubscribers<detail::LastIIPEvent>() ? other : named;
}

ReplyPtr enqueue(const Routing& routing, IIPEnqueueMessage&& message) {
    if (!message.getIIP()) {
        return Reply::defaultReply();
    }
    const std::shared_ptr<Worker> worker = workerFor(message);
    const EventChannel& events = channelFor(message, *worker);
    worker->inbox().post(std::make_unique<Request>(routing, std::move(message), events));
    return nullptr;
}

ReplyPtr cancel(const IDType& id, bool evenIfRunning) {
    auto status = IIPCancelReply::NOT_FOUND;
    for (const auto& worker : allWorkers()) {
        if (status == IIPCancelReply::NOT_FOUND) {
            status = worker->inbox().cancel(id, evenIfRunning);
        }
    }
    return boost::make_shared<IIPCancelReply>(status);
}

void forgetCaller(const std::string& exchangeName) {
    for (const auto& worker : allWorkers()) {
        worker->inbox().cancelForLostCaller(exchangeName);
    }
    loans::releaseAllOf(exchangeName);
}

void runNow(const IDType& id) {
    if (Worker* const worker = Worker::current()) {
        worker->runNow(id);
    }
}

bool isRunNowThread(const QcrID& context) {
    const Worker* const worker = Worker::current();
    return worker != nullptr && worker->qcrID() == context;
}

class ReferenceService final : public MatrixRefServiceAPI {
public:
    ReplyPtr handleReleaseRef(const kxutil::matrixref::ReleaseRefMessage& message) override {
        loans::release(message.serverTag());
        return Reply::defaultReply();
    }
};

void install() {
    setDeliverFuncPtr(enqueue);
    setCancelFuncPtr(cancel);
    setRunNowFuncPtr(runNow);
    setIsRunNowThreadFuncPtr(isRunNowThread);

    kxutil::matrixref::detail::refInitMatrixReferences({}, {});
    ExchangeApi::instance()->registerActor<MatrixRefServiceAPI>(
        MatrixRefServiceAPI::serviceName, boost::make_shared<ReferenceService>());
    observeLostSenders(forgetCaller);
}

}  // namespace

void add(const std::shared_ptr<Worker>& worker) {
    [[maybe_unused]] static const bool installed = (install(), true);

    const std::lock_guard lock(registry().mutex);
    if (std::ranges::any_of(registry().workers, [&](const auto& other) {
            return other->qcrID() == worker->qcrID() || other->qvmID() == worker->qvmID();
        })) {
        throw std::invalid_argument("another context has this context id or instance id");
    }
    // References find their owner through it, and making it starts the debugger's bundle. It
    // listens to the session's manager: the instance's would shut it down with the first context.
    registry().distributors[worker->qcrID()] =
        CmdDistributor::create(worker->qcrID(), ExchangeApi::instance()->getExchangeName(),
                               worker->qvmID(), kxutil::eventmgr::createLocalEventMgr());
    registry().workers.push_back(worker);
}

void remove(const Worker& worker) {
    const std::lock_guard lock(registry().mutex);
    std::erase_if(registry().workers, [&](const auto& entry) { return entry.get() == &worker; });
}

}  // namespace iqm::endpoint
