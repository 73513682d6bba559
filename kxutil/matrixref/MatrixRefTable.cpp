/*
 * Holds the values that references stand for, counts their uses and arranges their end. Records
 * enter through the two inserts and leave with their last use or through a clear. Two side
 * indexes, by array address and by remote tag and context, let a value that arrives again get its
 * old tag, and they must change together with the entries under the one mutex. After the last use,
 * releaseRef queues a local value for destruction by its owner or sends messages for a remote one,
 * while takeLocalArray hands the local value to its caller.
 */
#include "matrixref/MatrixRefTable.hpp"

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/make_shared.hpp>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/log/DiagnosticLogger.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/cmddistributor/RunOptions.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "kxutil/matrixref/ReleaseRefMessage.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"

namespace kxutil::matrixref {
namespace {

using contextmgr::QvmID;
using foundation::log::Severity;
namespace exchange = foundation::msg_svc::exchange;

constexpr std::size_t kDefaultBucketHint = 1000;

/// Tags begin at a random point in each process. So a process that takes the place of another does
/// not answer to the tags of references that its predecessor left behind in other processes.
std::uint64_t newTag() {
    static std::atomic<std::uint64_t> last = [] {
        std::random_device random;
        const std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
        // The start is at most 2^63 - 1, so the counter is far from wrapping round to 0, the
        // undefined tag.
        return bits >> 1;  // leaves room for 2^63 tags
    }();
    return ++last;
}

/// Keeps a local value for as long as the process lives: its owner, the only one who may destroy
/// it, no longer can.
void abandon(RecordPtr record) {
    struct Abandoned {
        std::mutex mutex;
        std::vector<RecordPtr> records;
    };
    static foundation::core::util::Immortal<Abandoned> abandoned;
    const std::lock_guard lock(abandoned->mutex);
    abandoned->records.push_back(std::move(record));
}

/// The destruction of a local value. If it is dropped without being run, the value is abandoned.
class Destruction {
public:
    explicit Destruction(RecordPtr record) : record_(std::move(record)) {}
    Destruction(const Destruction&) = delete;
    Destruction& operator=(const Destruction&) = delete;
    ~Destruction() {
        // Still set only if `run` was not called, for example because the request was discarded.
        if (record_) {
            abandon(std::move(record_));
        }
    }

    void run() { record_.reset(); }

private:
    RecordPtr record_;
};

void postDestruction(RecordPtr record) {
    // Copied now, because the record is moved away in the next statement.
    const QvmID owner = record->owner;
    // Shared, so that all copies of the lambda below stand for one destruction; the value is
    // abandoned only when the last copy goes without having run.
    const auto destruction = boost::make_shared<Destruction>(std::move(record));
    // If the owner has no distributor, `destruction` ends here without being run, and its
    // destructor abandons the value. The same happens if enqueueing throws.
    if (const auto distributor = ::cmddistributor::CmdDistributor::instance(owner)) {
        const boost::shared_ptr<::cmddistributor::CmdRequest> request =
            boost::make_shared<::cmddistributor::FcnCmdRequest<void>>(
                [destruction] { destruction->run(); }, nullptr, nullptr,
                "matrixref/MatrixRefTable");
        distributor->enqueue(request, ::cmddistributor::RunOptions(), exchange::IDType());
    }
}

}  // namespace

ztArray_tag* MatrixReference::localValue() const {
    const auto* value = std::get_if<matrix::ArrayPtr>(&target);
    return value != nullptr ? value->get() : nullptr;
}

MatrixRefTable::MatrixRefTable(std::size_t bucketHint) {
    const std::size_t room = bucketHint != 0 ? bucketHint : kDefaultBucketHint;
    entries_.reserve(room);
    localTags_.reserve(room);
    remoteTags_.reserve(room);
}

MatrixRefTable::~MatrixRefTable() {
    clearAll(true);
}

std::uint64_t MatrixRefTable::insertLocal(const QvmID& owner, matrix::ArrayPtr& value) {
    const std::lock_guard lock(mutex_);
    // The address is the key of the index. It stays valid after the move, since the record then
    // keeps the same array alive.
    const ztArray_tag* address = value.get();
    // A known value keeps its first owner, `owner` is ignored, and `value` stays with the caller.
    if (const auto known = localTags_.find(address); known != localTags_.end()) {
        ++entries_.at(known->second).useCount;
        return known->second;
    }
    return localTags_[address] = addRecord(owner, std::move(value));
}

std::uint64_t MatrixRefTable::insertRemote(const QvmID& owner, RemoteKey key) {
    const std::lock_guard lock(mutex_);
    const RemoteId id(key.remoteTag, key.remoteQvm.value);
    if (const auto known = remoteTags_.find(id); known != remoteTags_.end()) {
        // The remote holder counts one use for each arrival, and `lent` mirrors that. If a value
        // arrives three times and addRef is called twice, `useCount` is 5 and `lent` is 3, so
        // three releases are sent at the end.
        Entry& entry = entries_.at(known->second);
        ++entry.useCount;
        ++entry.lent;
        return known->second;
    }
    const std::uint64_t tag = addRecord(owner, std::move(key));
    entries_.at(tag).lent = 1;
    return remoteTags_[id] = tag;
}

std::uint64_t MatrixRefTable::addRef(std::uint64_t tag) {
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(tag);
    // The caller must check for this: without a record no use was added, and none may be given
    // back later.
    if (entry == entries_.end()) {
        return UndefinedRefTag;
    }
    ++entry->second.useCount;
    return tag;
}

RecordPtr MatrixRefTable::lookup(std::uint64_t tag) const {
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(tag);
    return entry != entries_.end() ? entry->second.record : nullptr;
}

std::optional<QvmID> MatrixRefTable::localOwner(std::uint64_t tag) const {
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(tag);
    if (entry == entries_.end() || entry->second.record->localValue() == nullptr) {
        return std::nullopt;
    }
    return entry->second.record->owner;
}

void MatrixRefTable::releaseRef(std::uint64_t tag, std::uint64_t count) noexcept {
    // Destructors rely on this function, and an exception leaving it would end the process, so
    // everything is caught here.
    try {
        // dropUses takes and leaves the mutex itself, so the posting and sending below run without
        // it.
        Dropped dropped = dropUses(tag, count);
        if (!dropped.record) {
            return;
        }
        if (const RemoteKey* key = dropped.record->remoteKey()) {
            sendReleases(*key, dropped.lent);
        } else {
            postDestruction(std::move(dropped.record));
        }
    } catch (...) {
        const foundation::log::DiagnosticLogger logger("kxutil::matrixref::MatrixRefTable");
        KXUTIL_LOG(logger, Severity::Unhandled)
            << "could not release the value of tag " << tag << ": "
            << boost::current_exception_diagnostic_information();
    }
}

matrix::ArrayPtr MatrixRefTable::takeLocalArray(std::uint64_t tag, bool releaseOne) {
    // This share keeps the value alive through the rest of the function, even if dropUses removes
    // the record from the table.
    const RecordPtr record = lookup(tag);
    const ztArray_tag* value = record ? record->localValue() : nullptr;
    // The use is dropped only if there is a local value. With three uses left the count becomes 2,
    // no record comes back, and the caller gets a shared copy. With one, the record leaves the
    // table and the value itself is returned, with no destruction posted.
    if (value != nullptr && releaseOne && dropUses(tag, 1).record) {
        return ztCreateReference(value);  // its only owner, once the record is gone
    }
    return ztCreateSharedCopyNotOnArrayList(value);
}

void MatrixRefTable::registerExchange(const QvmID& qvm, const std::string& exchangeName) {
    const std::lock_guard lock(mutex_);
    // A second registration for the same context replaces the name.
    exchangeNames_.insert_or_assign(qvm, exchangeName);
}

void MatrixRefTable::releaseExchange(const QvmID& qvm) {
    const std::lock_guard lock(mutex_);
    exchangeNames_.erase(qvm);
}

void MatrixRefTable::clearForQvm(const QvmID& qvm) {
    std::vector<RecordPtr> removed;  // outlives the lock
    const std::lock_guard lock(mutex_);
    for (auto next = entries_.begin(); next != entries_.end();) {
        // The iterator moves on before the removal, because erasing invalidates the one that
        // points at the erased entry.
        const auto entry = next++;
        if (entry->second.record->owner == qvm) {
            // This includes remote values entered for this context, whose holders get no message.
            removed.push_back(removeRecord(entry));
        }
    }
}

void MatrixRefTable::clearAll(bool destroying) {
    Entries removed;  // outlives the lock
    const std::lock_guard lock(mutex_);
    removed.swap(entries_);
    localTags_.clear();
    remoteTags_.clear();
    for (auto& [tag, entry] : removed) {
        // Whoever ends the table need not be the owner of the values, so they are kept alive
        // instead. Remote records are simply dropped.
        if (destroying && entry.record->localValue() != nullptr) {
            abandon(std::move(entry.record));
        }
    }
}

std::uint64_t MatrixRefTable::ActiveRefCount(bool localOnly) const {
    const std::lock_guard lock(mutex_);
    // Each local record has exactly one address in the index, so its size is their number.
    return localOnly ? localTags_.size() : entries_.size();
}

std::uint64_t MatrixRefTable::TotalRefCount(bool localOnly) const {
    const std::lock_guard lock(mutex_);
    std::uint64_t total = 0;
    for (const auto& [tag, entry] : entries_) {
        if (!localOnly || entry.record->localValue() != nullptr) {
            // Two records with 1 and 3 uses give 4 here, and 2 in ActiveRefCount.
            total += entry.useCount;
        }
    }
    return total;
}

std::uint64_t MatrixRefTable::addRecord(const QvmID& owner,
                                        decltype(MatrixReference::target) target) {
    // The new entry starts with one use, which belongs to whoever asked for the insertion.
    const std::uint64_t tag = newTag();
    entries_.emplace(
        tag,
        Entry{boost::make_shared<MatrixReference>(MatrixReference{tag, owner, std::move(target)})});
    return tag;
}

RecordPtr MatrixRefTable::removeRecord(Entries::iterator entry) {
    // The record is taken out before the entry is erased, since its key is needed for the side
    // index and the caller decides where it is let go.
    RecordPtr record = std::move(entry->second.record);
    entries_.erase(entry);
    if (const RemoteKey* key = record->remoteKey()) {
        remoteTags_.erase({key->remoteTag, key->remoteQvm.value});
    } else {
        // This must happen while the value is alive. Once it is destroyed, a new array could get
        // the same address and be taken for the old one.
        localTags_.erase(record->localValue());
    }
    return record;
}

auto MatrixRefTable::dropUses(std::uint64_t tag, std::uint64_t count) -> Dropped {
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(tag);
    if (entry == entries_.end()) {
        return {};
    }
    std::uint64_t& useCount = entry->second.useCount;
    // Giving back more than there is stops at 0: 5 from 3 leaves 0 and does not wrap round.
    useCount -= std::min(count, useCount);
    if (useCount != 0) {
        return {};
    }
    // Read before removeRecord erases the entry that holds it.
    const std::uint64_t lent = entry->second.lent;
    return {removeRecord(entry), lent};
}

/// The message keeps its form, one tag and no count, so each use goes back by a message of its own.
void MatrixRefTable::sendReleases(const RemoteKey& key, std::uint64_t count) const {
    std::unique_lock lock(mutex_);
    const auto name = exchangeNames_.find(key.remoteQvm);
    // With no exchange registered for the remote context there is nowhere to send to, and the uses
    // are dropped silently.
    if (name == exchangeNames_.end()) {
        return;
    }
    // The address is built under the lock, because another thread may erase the name as soon as it
    // is released.
    const exchange::Address address(name->second, MatrixRefServiceAPI::serviceName);
    lock.unlock();
    const auto exchange = exchange::ExchangeApi::instance();
    for (std::uint64_t release = 0; release < count; ++release) {
        exchange->submit(boost::make_shared<ReleaseRefMessage>(key.remoteTag), address, 0);
    }
}

}  // namespace kxutil::matrixref
