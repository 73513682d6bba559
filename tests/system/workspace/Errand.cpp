/*
 * Runs the errands of the workspace tests in the second process, as the owner of a workspace or as
 * a server that reads a workspace lent to it. `Errand::deliver` carries out one verb and returns
 * an `Outcome`, whose fields stay empty where the verb has nothing to tell. As owner it works on a
 * single workspace for the whole process, which can refuse, stall or kill the process depending on
 * the variable's name. A gate shared by the delivery threads and `releaseSlow` decides how long a
 * stalled access lasts.
 */
#include "system/workspace/Errand.hpp"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/core/DataArrayForm.hpp"
#include "support/MapWorkspace.hpp"
#include "support/Waiting.hpp"

namespace peer {

using namespace foundation::msg_svc::exchange;
using foundation::serialization::base_object;
using foundation::serialization::field;
using kxutil::workspace::WorkspaceHolder;

namespace {

/// Whether `kSlow` is released. It is never destroyed, since a reader may be stuck on it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
};
foundation::core::util::Immortal<Gate> gate;

void holdUp(std::string_view name) {
    if (name == kSlow || name == kStuck) {
        // Said under the lock, so that the release as the peer leaves, which takes it, comes after
        // all that this thread has done: the exit destroys what it read, and it is never joined.
        std::unique_lock lock(gate->mutex);
        std::cout << "serving " << name << std::endl;
        // The wait gives up the mutex, so `releaseSlow` can take it meanwhile. For `kSlow` an open
        // gate ends the wait. For `kStuck` the condition stays false, so the thread is held for
        // the whole of `kDeadline`.
        gate->changed.wait_for(lock, support::kDeadline,
                               [&] { return name == kSlow && gate->isOpen; });
    }
}

class TreacherousWorkspace : public support::MapWorkspace {
public:
    ~TreacherousWorkspace() override {
        // Stays silent for a workspace that was never lent, so the line in the output always
        // concerns one that a holder was made for.
        if (wasLent) {
            std::cout << "workspace destroyed" << std::endl;
        }
    }

    std::atomic<bool> wasLent = false;

    Array getVariable(const char* name) const override {
        const std::string_view wanted(name);
        if (wanted == kFatal) {
            std::raise(SIGKILL);
        }
        holdUp(wanted);
        return MapWorkspace::getVariable(name);
    }
    void setVariables(std::vector<const char*> names, std::vector<Array> values) override {
        // Refused before anything is stored, so the other variables of the same call stay
        // unchanged too. Just the first name is examined, and the tests put the special name
        // there.
        refuseConstant(names.at(0));
        holdUp(names.at(0));
        MapWorkspace::setVariables(std::move(names), std::move(values));
    }
    void clearVariable(const char* name) override {
        refuseConstant(name);
        MapWorkspace::clearVariable(name);
    }

private:
    static void refuseConstant(std::string_view name) {
        if (name == kConstant) {
            throw std::domain_error("a constant never changes");
        }
    }
};

const auto workspace = boost::make_shared<TreacherousWorkspace>();

HolderPtr lendTo(const std::string& server) {
    // Reuses the holder that is registered for the workspace, so repeated loans share one id. A
    // new one is made for the first loan or after the deletion.
    HolderPtr holder = WorkspaceHolder::lookupHolder(workspace);
    if (!holder) {
        holder = boost::make_shared<WorkspaceHolder>(workspace);
    }
    // The names of both exchanges are set before `preSerialize`, which prepares the holder for
    // this particular server.
    holder->setExchangeNames(server, ExchangeApi::instance()->getExchangeName());
    holder->preSerialize();
    workspace->wasLent = true;
    return holder;
}

}  // namespace

void releaseSlow() {
    const std::lock_guard lock(gate->mutex);
    // The gate is not closed again, so later accesses to `kSlow` still announce themselves but go
    // on at once.
    gate->isOpen = true;
    gate->changed.notify_all();
}

ReplyPtr Errand::deliver(const Routing& routing) const {
    const auto outcome = boost::make_shared<Outcome>();
    switch (verb) {
        case Lend: outcome->holder = lendTo(routing.getSenderExchangeName()); break;
        // Goes past `setVariables` and its refusal, which is how a test can give even `kConstant`
        // a value.
        case Put: workspace->set(name, value); break;
        case Peek: outcome->value = workspace->getVariable(name.c_str()); break;
        case Delete: WorkspaceHolder::workspaceDeleted(workspace); break;
        case Release: releaseSlow(); break;
        case Read: {
            // A local copy, because `deliver` is const and the holder is handed over as an
            // optional of its own.
            boost::optional<HolderPtr> received = holder;
            const auto proxy = WorkspaceHolder::postSerialize(received)->getClientWorkspace();
            outcome->value = proxy->getVariable(name.c_str());
            break;
        }
        // Looks up the id alone and does not receive the holder, which would register it and spoil
        // the answer.
        case Holds:
            outcome->value =
                WorkspaceHolder::getWorkspaceHolder(holder->getWorkspaceId()) != nullptr;
            break;
    }
    return outcome;
}

template <class Archive>
void Errand::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "message", base_object<Message>(*this));
    field(archive, "verb", verb);
    field(archive, "name", name);
    field(archive, "value", value);
    field(archive, "holder", holder);
}
KXUTIL_DEFINE_ARCHIVE_FORM(Errand)

template <class Archive>
void Outcome::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "reply", base_object<Reply>(*this));
    field(archive, "value", value);
    field(archive, "holder", holder);
}
KXUTIL_DEFINE_ARCHIVE_FORM(Outcome)

}  // namespace peer

KXUTIL_REGISTER_ARCHIVE_CLASS(peer::Errand)
KXUTIL_REGISTER_ARCHIVE_CLASS(peer::Outcome)
