#pragma once

#include <atomic>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include <boost/optional/optional.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/io/SinkTraits.hpp"
#include "kxutil/requests/IqmStreamID.hpp"

namespace foundation::msg_svc::exchange {
class Routing;
}

namespace kxutil::io {
class KXSink;
}

namespace cmddistributor {

class CmdDistributor;
class IIPResult;
class IIPStateEvent;

/// A request unit: one piece of work for an interpreter's queue. A `CmdRequest` makes it, and the
/// enqueue message carries it. An interpreter in the same process gets the very same object; one in
/// another process gets a copy that knows the traits of the caller's sinks, but has no sinks.
///
/// Any thread may call anything.
class KXUTIL_EXPORT IIP {
public:
    class EventMgrBypass;

    /// `pluginType` says what kind of request this is, and `source` who issued it. The sinks may be
    /// null, and are not asked for their traits until somebody needs those.
    IIP(const std::string& pluginType, IqmStreamID streamID,
        const boost::shared_ptr<kxutil::io::KXSink>& outSink,
        const boost::shared_ptr<kxutil::io::KXSink>& errorSink, std::string source);

    IIP(const std::string& pluginType, IqmStreamID streamID,
        const kxutil::io::SinkTraits& outTraits, const kxutil::io::SinkTraits& errTraits,
        std::string source);

    IIP(const IIP&) = delete;
    IIP& operator=(const IIP&) = delete;
    virtual ~IIP();

    /// What the request does, in words for a user.
    virtual std::u16string toCustomerFriendlyString() const;

    /// A dump of the fields, a line for each. Traits that nobody has asked for yet show as "--".
    virtual std::ostream& write(std::ostream& out) const;
    std::string toString() const;

    /// A unit that answers false can be written to an archive, but reading it back throws
    /// `archive_exception::unregistered_cast`.
    virtual bool canBeSerialized() const;

    const IqmStreamID& getStreamID() const { return streamID_; }
    std::string getPluginType() const { return pluginType_; }
    const std::string& getIIPSource() const { return source_; }
    const boost::shared_ptr<kxutil::io::KXSink>& getOutSink() const { return outSink_; }
    const boost::shared_ptr<kxutil::io::KXSink>& getErrorSink() const { return errorSink_; }

    /// What the sink answered the first time; all false for a null sink.
    const kxutil::io::SinkTraits& getOutTraits() const;
    const kxutil::io::SinkTraits& getErrTraits() const;

    /// Null unless a distributor of this process has installed one.
    boost::shared_ptr<EventMgrBypass> getEventMgrBypass() const;

    /// Only the first bypass is installed. Returns the one that is in effect.
    boost::shared_ptr<EventMgrBypass> setEventMgrBypass(
        const boost::shared_ptr<EventMgrBypass>& bypass) const;

    /// Whether the request's events must be flushed before its result takes the bypass.
    bool getBypassMustFlush() const { return bypassMustFlush_; }
    void setBypassMustFlush(bool mustFlush) { bypassMustFlush_ = mustFlush; }

    /// Compares the class, the stream, the plugin type and the traits, and nothing else.
    bool operator==(const IIP& other) const;

protected:
    /// For a unit that is about to be read from an archive.
    IIP();

private:
    KXUTIL_ARCHIVE_FORM()

    using LazyTraits = boost::optional<kxutil::io::SinkTraits>;

    const kxutil::io::SinkTraits& traitsOf(const boost::shared_ptr<kxutil::io::KXSink>& sink,
                                           LazyTraits& traits) const;

    IqmStreamID streamID_;
    std::string pluginType_;
    std::string source_;
    boost::shared_ptr<kxutil::io::KXSink> outSink_;
    boost::shared_ptr<kxutil::io::KXSink> errorSink_;
    mutable boost::shared_ptr<EventMgrBypass> bypass_;  // only through Boost's atomic operations
    std::atomic<bool> bypassMustFlush_ = false;

    mutable std::mutex traitsMutex_;  // held while a sink answers its trait queries
    mutable LazyTraits outTraits_;    // these two never change once they are present
    mutable LazyTraits errTraits_;
};

/// The short way back from an interpreter to a distributor in the same process, in place of the
/// reply and the request's last event. The interpreter takes it when `hasOwner` says so.
///
/// Both deliveries answer `routing`, which is that of the enqueue message, and may complete the
/// request and run its continuations before they return.
class KXUTIL_EXPORT IIP::EventMgrBypass {
public:
    /// `mustFlush` is the unit's `getBypassMustFlush`.
    virtual void deliverResult(std::unique_ptr<IIPResult>&& result,
                               const foundation::msg_svc::exchange::Routing& routing,
                               bool mustFlush) = 0;

    virtual void deliverDiscarded(const IIPStateEvent& discarded,
                                  const foundation::msg_svc::exchange::Routing& routing) = 0;

    /// Whether a distributor that is still alive waits for the request.
    virtual bool hasOwner(const foundation::msg_svc::exchange::IDType& id) = 0;

    /// False when the request has an owner already, which it keeps.
    virtual bool addOwner(const foundation::msg_svc::exchange::IDType& id,
                          boost::weak_ptr<CmdDistributor> owner) = 0;

    virtual ~EventMgrBypass() = default;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::IIP, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIP)
