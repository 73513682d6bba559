// Serves the exchange named by its argument until its input ends. A request's command names the
// part that the host plays for it.

#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "fl/i18n/Text.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/korvandata/Workspace.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/requests/EvalIIP.hpp"
#include "support/ScriptedEndpoint.hpp"

namespace {

using cmddistributor::IIPCancelReply;
using support::Arrival;

const cmddistributor::EvalIIP& evaluationOf(const Arrival& request) {
    return dynamic_cast<const cmddistributor::EvalIIP&>(request.unit());
}

/// Answers that end no request: the default reply, which has no body, a null object, and a reply
/// of another class.
const std::map<std::u16string, foundation::msg_svc::exchange::ReplyPtr>& unusableAnswers() {
    static const std::map<std::u16string, foundation::msg_svc::exchange::ReplyPtr> answers{
        {u"answer: empty", foundation::msg_svc::exchange::Reply::defaultReply()},
        {u"answer: null", nullptr},
        {u"answer: a cancel reply", boost::make_shared<IIPCancelReply>(IIPCancelReply::CANCELLED)},
    };
    return answers;
}

class Host {
public:
    Host() {
        endpoint_.onArrival = [this](const Arrival& request) { play(request); };
        endpoint_.onCancel = [this](const Arrival::IDType& id, bool) { return cancel(id); };
    }

private:
    void play(const Arrival& request) {
        const std::u16string& command = evaluationOf(request).getCommand();
        if (command == u"reply, then print") {
            request.reply();
            for (int line = 0; line < 1000; ++line) {
                request.print(u"\U0001F600\n");
            }
            request.publishLast();
        } else if (command == u"list variables") {
            evaluationOf(request).postProcess();
            for (const auto& name :
                 evaluationOf(request).getExternalWorkspace()->getVariableNames()) {
                request.print(fl::i18n::to_ustring(name));
            }
            request.finish();
        } else if (command == u"print for ever") {
            std::thread([request] {
                for (;;) {
                    request.print(u"more");
                }
            }).detach();
        } else if (command == u"finish") {
            request.finish();
        } else if (const auto unusable = unusableAnswers().find(command);
                   unusable != unusableAnswers().end()) {
            request.routing.reply(unusable->second);
        } else {
            keep(request, command);
        }
    }

    /// Any other command stays queued, some with half of their end sent.
    void keep(const Arrival& request, const std::u16string& command) {
        if (command == u"reply only") {
            request.reply();
        } else if (command == u"last event only") {
            request.publishLast();
        }
        const std::lock_guard lock(mutex_);
        queued_.emplace(request.id(), request);
    }

    /// A cancel discards what is plainly "queued", and is the cue for the others to finish, but for
    /// "nothing to cancel", whose answer is null.
    std::optional<IIPCancelReply::CancelStatus> cancel(const Arrival::IDType& id) {
        std::unique_lock lock(mutex_);
        if (const auto kept = queued_.find(id);
            kept != queued_.end() &&
            evaluationOf(kept->second).getCommand() == u"nothing to cancel") {
            return std::nullopt;
        }
        const auto entry = queued_.extract(id);
        lock.unlock();
        if (!entry) {
            return IIPCancelReply::NOT_FOUND;
        }
        const Arrival& request = entry.mapped();
        const std::u16string& command = evaluationOf(request).getCommand();
        if (command == u"queued") {
            request.publishDiscarded();
            request.replyDiscarded();
        } else {
            request.finish();
        }
        return IIPCancelReply::CANCELLED;
    }

    std::mutex mutex_;
    std::map<Arrival::IDType, Arrival> queued_;
    support::ScriptedEndpoint endpoint_;
};

}  // namespace

int main(int /*argc*/, char** argv) {
    static foundation::core::util::Immortal<Host> host;
    foundation::msg_svc::exchange::ExchangeApi::start(argv[1]);
    std::cout << "ready" << std::endl;
    std::cin.get();
}
