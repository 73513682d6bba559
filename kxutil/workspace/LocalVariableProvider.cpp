/*
 * Forwards reads and changes of variables to the process that owns the workspace, and caches what
 * it learns. An operation that asks the owner takes its turn, sends a message through OwnerWait
 * and updates the cache from the outcome. isInStep_ records whether the owner's idea of what this
 * process holds can be relied on; if not, the next turn first tells the owner to forget it.
 * Listing and adding names touch only the cache.
 */
#include "workspace/LocalVariableProvider.hpp"

#include <stdexcept>
#include <utility>

#include <boost/make_shared.hpp>

#include "foundation/log/TraceScope.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "workspace/OwnerWait.hpp"
#include "workspace/Protocol.hpp"
#include "workspace/SessionMessages.hpp"

namespace kxutil::workspace {

using foundation::korvandata::Array;
using foundation::korvandata::IVariableInfo;
using foundation::korvandata::VariableInfo;
using foundation::log::Severity;
using foundation::msg_svc::exchange::Address;
using foundation::msg_svc::exchange::ExchangeApi;
using foundation::msg_svc::exchange::ReplyPtr;

namespace {

const foundation::log::DiagnosticLogger logger("kxutil::workspace::LocalVariableProvider");

// Copies the names for a message. Callers run it before taking a turn, so a null name throws
// before anything is sent.
std::vector<std::string> asStrings(const std::vector<const char*>& names) {
    std::vector<std::string> strings;
    strings.reserve(names.size());
    for (const char* name : names) {
        if (name == nullptr) {
            throw std::invalid_argument("the name of a variable cannot be null");
        }
        strings.emplace_back(name);
    }
    return strings;
}

}  // namespace

LocalVariableProvider::LocalVariableProvider(
    const IDType& wsId, const std::vector<std::string>& names,
    const std::vector<WorkspaceHolder::CachedVariable>& variables, const std::string& exchangeName)
    : wsId_(wsId), owner_(unorderedQueueOf(exchangeName)) {
    KXUTIL_TRACE_SCOPE(logger);
    KXUTIL_LOG(logger, Severity::Arguments) << " exchangeName=" << exchangeName;
    for (const std::string& name : names) {
        KXUTIL_LOG(logger, Severity::Detail) << " names[index]=" << name;
    }
    for (const auto& [name, entry] : variables) {
        KXUTIL_LOG(logger, Severity::Detail) << " (toString(vars[index].second.first))="
                                             << toString(static_cast<VariableStatus>(entry.first));
        updateCache(name, entry);
    }
    // Runs after the entries are in, so a listed name cached as NOT_A_VARIABLE is raised to
    // IS_VARIABLE, while one with a value keeps it.
    addVariableNames(names);
}

Array LocalVariableProvider::getVariable(const char* name) const {
    if (name == nullptr) {
        return {};
    }
    KXUTIL_TRACE_SCOPE(logger);
    KXUTIL_LOG(logger, Severity::Arguments) << " name=" << name;

    const auto turn = takeTurn();
    // Lowered before the wait and raised only once the answer is cached, so each early return or
    // exception in between makes the next turn start with a ForgetValuesMessage.
    isInStep_ = false;
    const auto reply = submitAndWait(boost::make_shared<OneVariableGetMessage>(name, wsId_));
    if (reply->getVarInfo().size() != 1) {
        return {};
    }
    const StatusAndValue& answer = reply->getVarInfo().front().second;
    KXUTIL_LOG(logger, Severity::Arguments)
        << " (toString(dataValues[0].second.first))=" << toString(answer.first);
    CacheEntry entry = accept(name, answer);
    isInStep_ = true;
    // A member of a local is not moved implicitly, so without the move the array would be copied.
    return std::move(entry.second);
}

VariableInfo LocalVariableProvider::getVariables(std::vector<const char*>& names) const {
    KXUTIL_TRACE_SCOPE(logger);
    const auto get = boost::make_shared<VariablesGetMessage>(asStrings(names), wsId_);

    const auto turn = takeTurn();
    isInStep_ = false;
    const auto reply = submitAndWait(get);
    // A refused read is answered with no entries and ends here: three names and no answers throw.
    // An empty list of names passes and gives an empty result.
    if (reply->getVarInfo().size() < names.size()) {
        throw std::runtime_error("the workspace of '" + owner_.getExchangeName() +
                                 "' no longer exists, or did not answer for every variable");
    }
    foundation::korvandata::detail::DefaultVariableInfoImpl collected(names);
    for (std::size_t index = 0; index < names.size(); ++index) {
        // Answers are matched by position, not by the name they carry, so the owner must keep the
        // order of the request.
        const StatusAndValue& answer = reply->getVarInfo()[index].second;
        KXUTIL_LOG(logger, Severity::Detail)
            << " name=" << names[index] << " (toString(status))=" << toString(answer.first);
        auto [status, value] = accept(names[index], answer);
        collected.setStatus(index, status);
        collected.setValue(index, std::move(value));
    }
    isInStep_ = true;
    return VariableInfo(collected);
}

void LocalVariableProvider::setVariables(std::vector<const char*> names,
                                         std::vector<Array> values) {
    KXUTIL_TRACE_SCOPE(logger);
    // Both this check and the one for null names come before the turn, so bad arguments neither
    // wait nor send.
    requireOneValueForEachName(names.size(), values.size());
    const std::vector<std::string> strings = asStrings(names);
    for (const std::string& name : strings) {
        KXUTIL_LOG(logger, Severity::Arguments) << " val=" << name;
    }

    const auto turn = takeTurn();
    // Throws unless the owner has answered, so the cache below takes only values from an
    // acknowledged change.
    submitChange(strings, values, VariablesSetMessage::VAR_SET);
    for (std::size_t index = 0; index < strings.size(); ++index) {
        // Stored with its value, so that a later answer of VARIABLE_NOT_CHANGED can be served from
        // here. If a name is given twice, the later value stays.
        updateCache(strings[index], {IVariableInfo::VARIABLE_WITH_VALUE, std::move(values[index])});
    }
}

void LocalVariableProvider::clearVariable(const char* name) {
    if (name == nullptr) {
        return;
    }
    KXUTIL_TRACE_SCOPE(logger);
    KXUTIL_LOG(logger, Severity::Arguments) << " name=" << name;
    // An entry of any status counts, so a name cached as NOT_A_VARIABLE is still sent. isCached
    // releases mutex_ before the turn is taken, which keeps the order of the two locks.
    if (!isCached(name)) {
        return;
    }

    const auto turn = takeTurn();
    submitChange({name}, {}, VariablesSetMessage::VAR_CLEAR);
    const std::lock_guard lock(mutex_);
    cache_.erase(name);
}

std::vector<std::string> LocalVariableProvider::getVariableNames() const {
    std::vector<std::string> names;
    const std::lock_guard lock(mutex_);
    for (const auto& [name, entry] : cache_) {
        // Reads also cache names that turned out to be no variable; they are left out here.
        if (entry.first != IVariableInfo::NOT_A_VARIABLE) {
            names.push_back(name);
        }
    }
    return names;
}

void LocalVariableProvider::addVariableNames(const std::vector<std::string>& names) {
    const std::lock_guard lock(mutex_);
    for (const std::string& name : names) {
        // A new name gets a value-initialized entry. The test below relies on that status being
        // NOT_A_VARIABLE, and so raises new names as well as those known not to exist.
        CacheEntry& entry = cache_[name];
        if (entry.first == IVariableInfo::NOT_A_VARIABLE) {
            entry = {IVariableInfo::IS_VARIABLE, Array()};
        }
    }
}

// The caller keeps the returned lock until its answer is cached. isInStep_ is read and written
// only under it.
std::unique_lock<std::mutex> LocalVariableProvider::takeTurn() const {
    std::unique_lock turn(turn_);
    if (!isInStep_) {
        // Sent without callbacks, so nobody waits for an answer. If submit throws, isInStep_ stays
        // false and the next turn tries again.
        ExchangeApi::instance()->submit(
            boost::make_shared<ForgetValuesMessage>(wsId_),
            Address(owner_.getExchangeName(), Address::SpecializedQueues::noqueue()), kNoOption);
        isInStep_ = true;
    }
    return turn;
}

boost::shared_ptr<const VariablesGetReply> LocalVariableProvider::submitAndWait(
    MessagePtr get) const {
    auto reply = OwnerWait::submit<boost::shared_ptr<const VariablesGetReply>>(
        std::move(get), owner_, &VariablesGetReply::assignToPromise);
    // Ruling out a null reply here lets both getters use it unchecked.
    if (!reply) {
        throw std::runtime_error("'" + owner_.getExchangeName() +
                                 "' answered a read of its workspace with nothing");
    }
    return reply;
}

// Returns once the owner has answered; the content of the reply is not used. Unlike a get, a
// change lowers isInStep_ only when the wait is interrupted, because only then is it unknown
// whether the owner acts on it.
void LocalVariableProvider::submitChange(const std::vector<std::string>& names,
                                         const std::vector<Array>& values,
                                         VariablesSetMessage::OpCode opCode) const {
    const auto change = boost::make_shared<VariablesSetMessage>(names, values, opCode, wsId_);
    try {
        OwnerWait::submit<ReplyPtr>(change, owner_, [](const auto& promise, const ReplyPtr& reply) {
            promise->set_value(reply);
        });
    } catch (const WaitInterrupted&) {
        isInStep_ = false;  // the owner may still make the change, and note its values as ours
        throw;
    }
}

// Any status but VARIABLE_NOT_CHANGED replaces the cache entry. For example, a first read answered
// VARIABLE_WITH_VALUE and 5 caches 5; a second answered VARIABLE_NOT_CHANGED brings no usable
// value, and the cached 5 is returned.
auto LocalVariableProvider::accept(const std::string& name, const StatusAndValue& answer) const
    -> CacheEntry {
    if (answer.first != VARIABLE_NOT_CHANGED) {
        CacheEntry entry(toInfoStatus(answer.first), answer.second);
        updateCache(name, entry);
        return entry;
    }
    const std::lock_guard lock(mutex_);
    const auto found = cache_.find(name);
    // A name known only from addVariableNames has the status IS_VARIABLE and an empty array;
    // throwing keeps that array from passing for the value. The getters have isInStep_ lowered at
    // this point, so the next turn resets the owner.
    if (found == cache_.end() || found->second.first != IVariableInfo::VARIABLE_WITH_VALUE) {
        throw std::runtime_error("'" + owner_.getExchangeName() + "' says that the variable '" +
                                 name + "' has not changed, but its value never arrived");
    }
    return found->second;
}

void LocalVariableProvider::updateCache(const std::string& name, CacheEntry entry) const {
    const std::lock_guard lock(mutex_);
    // The swap moves the old entry into the parameter, which outlives the lock, so a large array
    // is freed after mutex_ is released.
    cache_[name].swap(entry);
}

bool LocalVariableProvider::isCached(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    return cache_.contains(name);
}

}  // namespace kxutil::workspace
