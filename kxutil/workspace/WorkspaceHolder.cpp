/*
 * Lets servers read and set the variables of a workspace that lives in another process. On the
 * sending side preSerialize takes a snapshot of names and cached entries and registers the holder;
 * on the receiving side postSerialize gives a new holder a LocalVariableProvider as its workspace,
 * or falls back on the one already registered under that id. Gets and sets go to the workspace and
 * then through updateCache, which recalls what was last given out for a name, and to whom. The
 * state sits behind `mutex_`, which is released before calls into the workspace, the registry or
 * the exchange.
 */
#include "kxutil/workspace/WorkspaceHolder.hpp"

#include <ostream>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/weak_ptr.hpp>

#include "foundation/log/TraceScope.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"
#include "kxutil/core/DataArrayForm.hpp"
#include "workspace/HolderRegistry.hpp"
#include "workspace/LocalVariableProvider.hpp"
#include "workspace/Protocol.hpp"
#include "workspace/SessionMessages.hpp"

namespace kxutil::workspace {

using foundation::korvandata::IVariableInfo;
using foundation::log::Severity;
using foundation::msg_svc::exchange::ExchangeApi;
using foundation::serialization::field;

namespace {

const foundation::log::DiagnosticLogger logger("kxutil::workspace::WorkspaceHolder");

// The pointers borrow from `names`, which must outlive the result and stay unchanged while it is
// in use.
std::vector<const char*> asCStrings(const std::vector<std::string>& names) {
    std::vector<const char*> pointers;
    pointers.reserve(names.size());
    for (const std::string& name : names) {
        pointers.push_back(name.c_str());
    }
    return pointers;
}

template <class Names>
void writeList(std::ostream& out, const char* heading, const Names& names) {
    if (names.empty()) {
        return;
    }
    out << heading << std::endl;
    for (const std::string& name : names) {
        out << name << '\n';
    }
    out << std::endl;
}

}  // namespace

WorkspaceHolder::WorkspaceHolder(const WorkspacePtr& workspace) {
    KXUTIL_TRACE_SCOPE(logger);
    state_.workspace = workspace;
}

// The weak self reference is not copied, so the copy needs a shared_ptr of its own before
// saveClientWorkspace or watchClient can work on it.
WorkspaceHolder::WorkspaceHolder(const WorkspaceHolder& other)
    : enable_shared_from_this(other), state_(other.copyState()) {}

// Copies first and locks second, so no thread holds the mutexes of two holders, and a = b beside b
// = a cannot deadlock. `state` is declared before the lock, so the old state is freed after the
// mutex is released.
WorkspaceHolder& WorkspaceHolder::operator=(const WorkspaceHolder& other) {
    if (this != &other) {
        State state = other.copyState();
        const std::lock_guard lock(mutex_);
        std::swap(state_, state);
    }
    return *this;
}

WorkspaceHolder::~WorkspaceHolder() {
    KXUTIL_TRACE_SCOPE(logger);
}

boost::shared_ptr<WorkspaceHolder> WorkspaceHolder::lookupHolder(const WorkspacePtr& workspace) {
    return workspace ? Registry::instance().find(workspace) : nullptr;
}

boost::shared_ptr<WorkspaceHolder> WorkspaceHolder::getWorkspaceHolder(const IDType& wsId) {
    return Registry::instance().find(wsId);
}

// Server names add up over calls, while the client is replaced. A second server name switches off
// the VARIABLE_NOT_CHANGED answer in updateCache.
void WorkspaceHolder::setExchangeNames(const std::string& server, const std::string& client) {
    KXUTIL_LOG(logger, Severity::Arguments) << " clientExchangeName=" << client;
    const std::lock_guard lock(mutex_);
    state_.serverExchangeNames.insert(server);
    state_.clientExchange = client;
}

// Without a workspace there is neither snapshot nor registration. The holder must be owned by a
// shared_ptr, or shared_from_this in saveClientWorkspace throws.
void WorkspaceHolder::preSerialize() {
    const WorkspacePtr workspace = getClientWorkspace();
    if (!workspace) {
        return;
    }
    takeSnapshot(workspace->getVariableNames());
    saveClientWorkspace();
}

void WorkspaceHolder::takeSnapshot(std::vector<std::string> varNames) {
    const std::lock_guard lock(mutex_);
    state_.varNames = std::move(varNames);
    // Rebuilt from the cache each time. For example, x = 5 cached for a non-null reader goes out
    // as IS_VARIABLE with an empty array, while x = 5 cached with the null reader goes out with
    // its 5.
    state_.variableEntries.clear();
    for (const auto& [name, entry] : state_.cache) {
        // Every request carries the snapshot, so a value that has travelled once stays out of it.
        const bool hasTravelled = entry.status == VARIABLE_WITH_VALUE && !entry.reader.isNull();
        state_.variableEntries.emplace_back(
            name, hasTravelled ? std::pair(IVariableInfo::IS_VARIABLE, Array())
                               : std::pair(toInfoStatus(entry.status), entry.value));
    }
}

void WorkspaceHolder::saveClientWorkspace() {
    Registry::instance().add(shared_from_this());
}

// Returns the holder to use in place of the received one, or null when none was received. A
// received holder has no workspace, since serializeFields leaves that out; if its id is unknown
// here and this is not one of its servers, it is returned like that, unregistered.
boost::shared_ptr<WorkspaceHolder> WorkspaceHolder::postSerialize(
    boost::optional<boost::shared_ptr<WorkspaceHolder>>& received) {
    if (!received || !*received) {
        return nullptr;
    }
    const boost::shared_ptr<WorkspaceHolder>& holder = *received;
    auto registered = getWorkspaceHolder(holder->getWorkspaceId());
    if (!registered) {
        if (!holder->isOnServer()) {
            return holder;
        }
        // The provider has to be in place before `add`, since from then on other threads can find
        // the holder and read through it.
        holder->createLocalProvider();
        registered = Registry::instance().add(holder);  // another thread may have come first
        if (registered == holder) {
            // Only the holder that won the registration sends a watch, and it does so after `add`,
            // so that a quick answer finds an entry to remove.
            holder->watchClient();
            return holder;
        }
    }
    // Reached when the id was known already or another thread won. Only variable names are taken
    // over from the received holder; its entries are dropped.
    registered->noteVariableNames(*holder);
    return registered;
}

bool WorkspaceHolder::isOnServer() const {
    const auto servers = copyState().serverExchangeNames;
    return !servers.empty() && servers.contains(ExchangeApi::instance()->getExchangeName());
}

bool WorkspaceHolder::isClient(const std::string& exchangeName) const {
    const std::lock_guard lock(mutex_);
    return !exchangeName.empty() && exchangeName == state_.clientExchange;
}

void WorkspaceHolder::createLocalProvider() {
    const State state = copyState();
    WorkspacePtr provider = boost::make_shared<LocalVariableProvider>(
        state.wsId, state.varNames, state.variableEntries, state.clientExchange);
    const std::lock_guard lock(mutex_);
    state_.workspace.swap(provider);
}

void WorkspaceHolder::watchClient() {
    const State state = copyState();
    // A reply and a failure both end the registration. The weak pointer keeps a pending watch from
    // holding the holder alive.
    const auto unregister = [self = weak_from_this()](const auto& /*replyOrFailure*/) {
        if (const auto holder = self.lock()) {
            Registry::instance().remove(holder);
        }
    };
    ExchangeApi::instance()->submit(boost::make_shared<WatchWorkspaceMessage>(state.wsId),
                                    unorderedQueueOf(state.clientExchange), kNoOption,
                                    {unregister, unregister});
}

// The owner may have made variables since the request from which the proxy was built.
void WorkspaceHolder::noteVariableNames(const WorkspaceHolder& received) const {
    // With any other kind of workspace, such as the owner's own, the cast gives null and nothing
    // is added.
    if (const auto provider =
            boost::dynamic_pointer_cast<LocalVariableProvider>(getClientWorkspace())) {
        provider->addVariableNames(received.copyState().varNames);
    }
}

void WorkspaceHolder::workspaceDeleted(WorkspacePtr workspace) {
    KXUTIL_TRACE_SCOPE(logger);
    for (const Registry::Entry& entry : Registry::instance().remove(workspace)) {
        KXUTIL_LOG(logger, Severity::Detail) << " wsId=" << entry.wsId;
        for (const std::string& name : entry.holder->copyState().serverExchangeNames) {
            KXUTIL_LOG(logger, Severity::Detail) << " name=" << name;
            ExchangeApi::instance()->submit(boost::make_shared<WorkspaceDeletedMessage>(entry.wsId),
                                            unorderedQueueOf(name), kNoOption);
        }
    }
}

void WorkspaceHolder::workspaceDeleted(const IDType& wsId) {
    KXUTIL_TRACE_SCOPE(logger);
    KXUTIL_LOG(logger, Severity::Arguments) << " wsId=" << wsId;
    if (const auto holder = getWorkspaceHolder(wsId)) {
        Registry::instance().remove(holder);
    }
}

StatusAndValue WorkspaceHolder::getVariable(const std::string& name) {
    return getVariable(name, Reader::null());
}

StatusAndValue WorkspaceHolder::getVariable(const std::string& name, const Reader& reader) {
    KXUTIL_TRACE_SCOPE(logger);
    Array value = requireWorkspace()->getVariable(name.c_str());
    // An array equal to a default-constructed one counts as no variable.
    const VariableStatus status = value == Array() ? NOT_A_VARIABLE : VARIABLE_WITH_VALUE;
    StatusAndValue answer = updateCache(name, status, std::move(value), reader);
    KXUTIL_LOG(logger, Severity::Detail)
        << " name=" << name << " (toString(retVal.first))=" << toString(answer.first);
    return answer;
}

std::vector<VariableEntry> WorkspaceHolder::getVariables(const std::vector<std::string>& names) {
    return getVariables(names, Reader::null());
}

// Results follow `names` index for index. Each name passes through the cache on its own, so one
// answer can mix full values with VARIABLE_NOT_CHANGED.
std::vector<VariableEntry> WorkspaceHolder::getVariables(const std::vector<std::string>& names,
                                                         const Reader& reader) {
    KXUTIL_TRACE_SCOPE(logger);
    std::vector<const char*> cNames = asCStrings(names);
    const foundation::korvandata::VariableInfo info = requireWorkspace()->getVariables(cNames);

    std::vector<VariableEntry> entries;
    entries.reserve(names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string& name = names[index];
        const auto status = static_cast<VariableStatus>(info.getStatus(index));
        entries.emplace_back(name, updateCache(name, status, info.getValue(index), reader));
        KXUTIL_LOG(logger, Severity::Detail)
            << " name=" << name << " (toString(retValue.back().second.first))="
            << toString(entries.back().second.first);
    }
    return entries;
}

void WorkspaceHolder::setVariables(const std::vector<std::string>& names,
                                   std::vector<Array> values) {
    setVariables(names, std::move(values), Reader::null());
}

// Unlike the gets, this returns quietly when there is no workspace. `reader` is recorded as having
// the values it set, so its next get of an unchanged one can be answered with
// VARIABLE_NOT_CHANGED.
void WorkspaceHolder::setVariables(const std::vector<std::string>& names, std::vector<Array> values,
                                   const Reader& reader) {
    KXUTIL_TRACE_SCOPE(logger);
    requireOneValueForEachName(names.size(), values.size());
    const WorkspacePtr workspace = getClientWorkspace();
    if (!workspace) {
        return;
    }
    // Must come before the loop, which moves the values away into the cache.
    workspace->setVariables(asCStrings(names), values);
    for (std::size_t index = 0; index < names.size(); ++index) {
        updateCache(names[index], VARIABLE_WITH_VALUE, std::move(values[index]), reader);
        KXUTIL_LOG(logger, Severity::Detail) << " names[index]=" << names[index];
    }
}

void WorkspaceHolder::clearVariable(const std::string& name) {
    KXUTIL_TRACE_SCOPE(logger);
    KXUTIL_LOG(logger, Severity::Arguments) << " name=" << name;
    if (const WorkspacePtr workspace = getClientWorkspace()) {
        workspace->clearVariable(name.c_str());
        const std::lock_guard lock(mutex_);
        // With the entry gone, the next get has no earlier value to match, and the next snapshot
        // has no entry for this name.
        state_.cache.erase(name);
    }
}

// Records what `reader` is about to be given and decides whether the value itself must travel.
// Suppose R was last given x = 5 and there is one server: if x is still 5, R gets
// VARIABLE_NOT_CHANGED and an empty array; if x is 6, R gets VARIABLE_WITH_VALUE and the 6. The
// entry is replaced in either case, so it names the latest reader only.
StatusAndValue WorkspaceHolder::updateCache(const std::string& name, VariableStatus status,
                                            Array value, const Reader& reader) {
    std::unique_lock lock(mutex_);
    const CacheEntry before = std::exchange(state_.cache[name], {status, value, reader});
    const bool hasOneServer = state_.serverExchangeNames.size() <= 1;
    lock.unlock();  // comparing and freeing a large value takes time

    // The value comparison stands last, so it is made only when the cheap tests have passed. With
    // two or more servers the value is sent each time.
    const bool readerHasIt = hasOneServer && status == VARIABLE_WITH_VALUE &&
                             before.status == status && before.reader == reader &&
                             before.value == value;
    if (readerHasIt) {
        return {VARIABLE_NOT_CHANGED, Array()};
    }
    return {status, std::move(value)};
}

auto WorkspaceHolder::getClientWorkspace() const -> WorkspacePtr {
    const std::lock_guard lock(mutex_);
    return state_.workspace;
}

auto WorkspaceHolder::requireWorkspace() const -> WorkspacePtr {
    WorkspacePtr workspace = getClientWorkspace();
    if (!workspace) {
        throw std::logic_error("the holder has no workspace to read");
    }
    return workspace;
}

auto WorkspaceHolder::getWorkspaceId() const -> IDType {
    const std::lock_guard lock(mutex_);
    return state_.wsId;
}

auto WorkspaceHolder::copyState() const -> State {
    const std::lock_guard lock(mutex_);
    return state_;
}

std::ostream& WorkspaceHolder::write(std::ostream& out) const {
    const State state = copyState();
    out << "wsId : " << state.wsId << std::endl;
    writeList(out, "VarNames", state.varNames);
    out << "clientExchangeName" << state.clientExchange << std::endl;
    writeList(out, "exchangeNames", state.serverExchangeNames);
    return out;
}

template <class Archive>
void WorkspaceHolder::serializeFields(Archive& archive, unsigned version) {
    if constexpr (foundation::serialization::leavesPartlyRead<Archive>) {
        foundation::serialization::PartlyRead<WorkspaceHolder>::note(*this);
    }
    // With another version no field is touched, so a holder being read keeps the state it had.
    if (version != 1) {
        return;
    }
    const std::lock_guard lock(mutex_);  // the next request may be taking its snapshot
    // The workspace and the cache stay behind. The receiver builds its provider from `varNames`
    // and `variableEntries`, which takeSnapshot filled.
    field(archive, "wsId", state_.wsId);
    field(archive, "clientExchange", state_.clientExchange);
    field(archive, "serverExchangeNames", state_.serverExchangeNames);
    field(archive, "variableEntries", state_.variableEntries);
    field(archive, "varNames", state_.varNames);
}
KXUTIL_DEFINE_ARCHIVE_FORM(WorkspaceHolder)

}  // namespace kxutil::workspace

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::workspace::WorkspaceHolder)
