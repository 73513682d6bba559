#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include <boost/container_hash/hash.hpp>
#include <boost/shared_ptr.hpp>

#include "kxutil/core/ContextIDs.hpp"
#include "matrix/Array.hpp"

namespace kxutil::matrixref {

/// A value that lives in another process.
struct RemoteKey {
    std::uint64_t remoteTag = 0;
    contextmgr::QvmID remoteQvm;
    std::string className;
    matrix::Dimensions dimensions;
    bool indexable = false;
};

/// What a tag stands for. A record never changes, so whoever has one may read it without a lock,
/// even after it has left the table.
struct MatrixReference {
    std::uint64_t tag = 0;
    contextmgr::QvmID owner;
    std::variant<matrix::ArrayPtr, RemoteKey> target;

    /// One of these two is null.
    ztArray_tag* localValue() const;
    const RemoteKey* remoteKey() const { return std::get_if<RemoteKey>(&target); }
};

using RecordPtr = boost::shared_ptr<const MatrixReference>;

/// The records of a process, with the number of uses of each. A tag that has no record is no error.
///
/// Any thread may call. Nothing is destroyed, enqueued or sent under the table's mutex, because a
/// dying value may itself hold references.
class MatrixRefTable {
public:
    /// 0 means a thousand.
    explicit MatrixRefTable(std::size_t bucketHint = 0);
    ~MatrixRefTable();

    /// These return the tag, with one more use. `value` is taken unless the table has it already.
    std::uint64_t insertLocal(const contextmgr::QvmID& owner, matrix::ArrayPtr& value);
    std::uint64_t insertRemote(const contextmgr::QvmID& owner, RemoteKey key);

    /// Returns `tag`, or `UndefinedRefTag` if it has no record.
    std::uint64_t addRef(std::uint64_t tag);

    /// Hold a use of the tag, or the big lock, for as long as the record: whoever lets go of a
    /// record last destroys its value.
    RecordPtr lookup(std::uint64_t tag) const;

    /// Nothing unless the tag is that of a local value.
    std::optional<contextmgr::QvmID> localOwner(std::uint64_t tag) const;

    /// Gives back `count` uses, or as many as there are. After the last, a local value is posted to
    /// its owner for destruction, and a remote one released by message: one message for each time
    /// that `insertRemote` found it, since its holder keeps a use for each. A failure is only
    /// logged.
    void releaseRef(std::uint64_t tag, std::uint64_t count) noexcept;

    /// A shared copy of a local value, or the value itself if `releaseOne` took its last use.
    matrix::ArrayPtr takeLocalArray(std::uint64_t tag, bool releaseOne);

    void registerExchange(const contextmgr::QvmID& qvm, const std::string& exchangeName);
    void releaseExchange(const contextmgr::QvmID& qvm);

    /// These tell nobody. Local values are destroyed on the calling thread, unless `destroying`.
    void clearForQvm(const contextmgr::QvmID& qvm);
    void clearAll(bool destroying);

    /// The number of records, and the sum of their uses.
    std::uint64_t ActiveRefCount(bool localOnly) const;
    std::uint64_t TotalRefCount(bool localOnly) const;

private:
    struct Entry {
        RecordPtr record;
        std::uint64_t useCount = 1;
        std::uint64_t lent = 0;  ///< of a remote value: the uses that its holder keeps for us
    };

    /// A record whose last use is gone.
    struct Dropped {
        RecordPtr record;
        std::uint64_t lent = 0;
    };
    using Entries = std::unordered_map<std::uint64_t, Entry>;
    using RemoteId = std::pair<std::uint64_t, std::uint64_t>;  // the remote tag and context

    // These two need the mutex.
    std::uint64_t addRecord(const contextmgr::QvmID& owner, decltype(MatrixReference::target));
    RecordPtr removeRecord(Entries::iterator entry);

    /// The record, if these were its last uses.
    Dropped dropUses(std::uint64_t tag, std::uint64_t count);
    void sendReleases(const RemoteKey& key, std::uint64_t count) const;

    mutable std::mutex mutex_;
    Entries entries_;
    std::unordered_map<const ztArray_tag*, std::uint64_t> localTags_;
    std::unordered_map<RemoteId, std::uint64_t, boost::hash<RemoteId>> remoteTags_;
    std::unordered_map<contextmgr::QvmID, std::string> exchangeNames_;
};

}  // namespace kxutil::matrixref
