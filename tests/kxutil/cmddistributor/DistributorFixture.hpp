#pragma once

#include <future>
#include <stdexcept>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "support/RecordingSink.hpp"
#include "support/ScriptedEndpoint.hpp"
#include "support/Waiting.hpp"

namespace cmddistributor::test {

using CancelStatus = CmdDistributor::CancelStatus;
using foundation::msg_svc::exchange::IDType;
using kxutil::contextmgr::QcrID;
using kxutil::contextmgr::QvmID;
using support::Arrival;
using support::await;
using support::eventually;
using support::Latch;
using enum kxutil::cmddistributor::inExecutionStatus;

/// A context gets one distributor in the life of a process, so each test needs new ones.
inline QcrID freshContext() {
    static int next = 100;
    return QcrID(next++);
}

inline QvmID instanceOf(QcrID context) {
    return QvmID(context.value);
}

inline const std::string& ownExchange() {
    return foundation::msg_svc::exchange::ExchangeApi::instance()->getExchangeName();
}

inline boost::shared_ptr<CmdDistributor> createLocal(QcrID context = freshContext()) {
    return CmdDistributor::create(context, ownExchange(), instanceOf(context),
                                  kxutil::eventmgr::createLocalEventMgr(instanceOf(context)));
}

/// Runs `work` on a thread of its own. `get` gives its result, or throws at the deadline.
template <class Work>
auto inBackground(Work work) {
    struct Background {
        std::future<std::invoke_result_t<Work>> result;

        auto get() {
            if (result.wait_for(support::kDeadline) != std::future_status::ready) {
                throw std::runtime_error("a thread was not done by the deadline");
            }
            return result.get();
        }
    };
    return Background{std::async(std::launch::async, std::move(work))};
}

/// A local distributor in front of a scripted endpoint.
class DistributorTest : public testing::Test {
protected:
    /// A request that has reached the endpoint.
    struct Sent : Arrival {
        boost::future<void> future;
    };

    boost::shared_ptr<EvalCmdRequest> request() const { return requestInto(out, err); }

    static boost::shared_ptr<EvalCmdRequest> requestInto(const RunOptions::SinkPtr& output,
                                                         const RunOptions::SinkPtr& error) {
        return boost::make_shared<EvalCmdRequest>(false, DEFAULT_STREAM, output, error, u"work",
                                                  "test");
    }

    Sent send(RunOptions options = {}, const IDType& id = {}) {
        boost::future<void> future = distributor->enqueue(request(), std::move(options), id);
        return {endpoint.take(), std::move(future)};
    }

    static RunOptions heldBack() {
        RunOptions options;
        options.setReadyToExecute(false);
        return options;
    }

    void shutDown() const {
        eventMgr->publish(boost::make_shared<foundation::msg_svc::eventmgr::ShutdownEvent>());
    }

    support::ScriptedEndpoint endpoint;
    const boost::shared_ptr<support::RecordingSink> out = support::recordingSink();
    const boost::shared_ptr<support::RecordingSink> err = support::recordingSink();
    const QcrID context = freshContext();
    const CmdDistributor::EventMgrPtr eventMgr =
        kxutil::eventmgr::createLocalEventMgr(instanceOf(context));
    boost::shared_ptr<CmdDistributor> distributor = createLocal(context);
};

/// How a future ended, in a word or two, or "pending".
inline std::string outcomeOf(boost::future<void>& future) {
    if (!future.is_ready()) {
        return "pending";
    }
    try {
        future.get();
        return "value";
    } catch (const RuntimeException& error) {
        return "error " + std::to_string(error.getExecutionStatus()) + ": " + error.GetMessageTxt();
    } catch (const AlreadyCancelledException&) {
        return "cancelled";
    } catch (const boost::broken_promise&) {
        return "broken";
    }
}

}  // namespace cmddistributor::test
