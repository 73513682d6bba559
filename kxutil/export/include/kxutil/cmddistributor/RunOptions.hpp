#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "capabilities/CapabilityList.hpp"
#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "kxutil/cmddistributor/CoalesceableData.hpp"
#include "kxutil/cmddistributor/Impersonable.hpp"
#include "kxutil/core/WhenToDequeue.hpp"
#include "kxutil/io/KXSink.hpp"
#include "kxutil/io/SinkTraits.hpp"
#include "kxutil/io/StreamType.hpp"
#include "kxutil/io/StructuredOutput.hpp"

namespace cmddistributor {

/// How one request is to run: when the interpreter may take it, which of its events the caller
/// wants to see, and which groups, limits and flags apply.
///
/// A plain value that one thread fills and hands to `CmdDistributor::enqueue`, which is where it is
/// checked. It shares its sinks, impersonator and coalesceable data with the caller, and owns the
/// rest. Nothing here throws, but for `processSubscriptions`.
struct KXUTIL_EXPORT RunOptions : kxutil::io::StructuredOutputCallbacks {
    using BufferPtr = kxutil::io::KXSink::UnicodeBufferPtr;
    using DequeueMode = kxutil::cmddistributor::WhenToDequeue::WhenToDequeue;
    using EventCallback = std::function<void(const foundation::msg_svc::eventmgr::BaseEvent&)>;
    using ImpersonatorPtr = std::shared_ptr<kxutil::cmddistributor::Impersonable>;
    using OptionalName = boost::optional<std::u16string>;
    using SinkPtr = boost::shared_ptr<kxutil::io::KXSink>;
    using SinkTraits = kxutil::io::SinkTraits;

    RunOptions() = default;
    RunOptions(DequeueMode mode, OptionalName queueName);

    /// One sink, for `OUTPUT` or `ERROR`. Any other `type` sets none.
    RunOptions(const kxutil::io::StreamTypeEnum& type, SinkPtr sink);
    RunOptions(SinkPtr out, SinkPtr err);
    RunOptions(SinkPtr out, SinkPtr err, DequeueMode mode, OptionalName queueName);

    /// The same, with the sinks that `createSink` makes.
    RunOptions(const kxutil::io::StreamTypeEnum& type, BufferPtr buffer, SinkTraits traits);
    RunOptions(BufferPtr out, BufferPtr err, SinkTraits outTraits, SinkTraits errTraits);
    RunOptions(BufferPtr out, BufferPtr err, DequeueMode mode, SinkTraits outTraits,
               SinkTraits errTraits);
    RunOptions(BufferPtr out, BufferPtr err, DequeueMode mode, OptionalName queueName,
               SinkTraits outTraits, SinkTraits errTraits);

    /// A sink over `buffer` that answers with `traits`. Null for a null buffer.
    static SinkPtr createSink(BufferPtr buffer, SinkTraits traits);

    /// Diary and logging.
    static SinkTraits getDefaultSinkTraits();

    /// The events that are printed to the request's sinks unless they have a callback.
    static const std::unordered_set<std::u16string>& getDefaultCallbackEventTypes();

    /// Callbacks for the request's own events, by event type name. They run on the thread that
    /// delivers the event, and may enqueue and cancel; what they throw is logged. One for
    /// `TextBaseEvent`, or for a default callback event type, replaces writing to the sinks.
    std::unordered_map<std::u16string, EventCallback> eventCallbacks;

    /// Calls `subscribe` for each of `eventCallbacks`, with one that does nothing for an empty one.
    /// Throws `std::bad_function_call` for an empty `subscribe`, unless there are none.
    void processSubscriptions(
        const std::function<void(const std::u16string&, const EventCallback&)>& subscribe) const;

    /// Gives each default callback event type an empty callback, so that it is not printed.
    void removeDefaultCallbacks();

    /// Null unless set. A sink that is set must be the very one that the request was made with.
    const SinkPtr& getOutSink() const { return outSink_; }
    const SinkPtr& getErrSink() const { return errSink_; }
    void setOutSink(SinkPtr sink) { outSink_ = std::move(sink); }
    void setErrSink(SinkPtr sink) { errSink_ = std::move(sink); }
    void setOutStream(BufferPtr buffer, SinkTraits traits);
    void setErrStream(BufferPtr buffer, SinkTraits traits);

    const DequeueMode& getDequeueMode() const { return dequeueMode_; }
    void setDequeueMode(DequeueMode mode) { dequeueMode_ = mode; }

    /// Absent for the default queue.
    const OptionalName& getQueueName() const { return queueName_; }
    void setQueueName(OptionalName name) { queueName_ = std::move(name); }

    /// Names the queue for work that warms an interpreter up.
    void runAtPrewarm();

    /// False holds the request back until `CmdDistributor::readyToExecute`.
    bool getReadyToExecute() const { return readyToExecute_; }
    void setReadyToExecute(bool ready) { readyToExecute_ = ready; }

    /// After this long the request is interrupted. Negative for no limit.
    std::chrono::milliseconds getMaxRunTime() const { return maxRunTime_; }
    void setMaxRunTime(std::chrono::milliseconds limit) { maxRunTime_ = limit; }

    /// For `CmdDistributor::cancelGroup`. Adding a name sorts the list and removes repeats.
    const std::vector<std::string>& getGroupNames() const { return groupNames_; }
    void setGroupNames(std::vector<std::string> names) { groupNames_ = std::move(names); }
    void addGroupName(const std::string& name);

    /// Every capability unless set, whatever the calling context has.
    const capabilities::CapabilityList& getCapabilities() const { return capabilities_; }
    void setCapabilities(capabilities::CapabilityList list) { capabilities_ = list; }

    // The rest is only carried to the interpreter.

    const ImpersonatorPtr& getImpersonator() const { return impersonator_; }
    void setImpersonator(ImpersonatorPtr impersonator) { impersonator_ = std::move(impersonator); }

    bool getIsCoalesceable() const { return coalescerName_.has_value(); }
    const OptionalName& getCoalescerName() const { return coalescerName_; }
    std::shared_ptr<CoalesceableData> getCoalesceableData() const { return coalesceableData_; }
    void setCoalescer(std::u16string name, std::shared_ptr<CoalesceableData> data);

    boost::optional<std::uint64_t> getCommandWindowRowSize() const { return windowRows_; }
    boost::optional<std::uint64_t> getCommandWindowColSize() const { return windowColumns_; }
    void setCommandWindowRowSize(std::uint64_t rows) { windowRows_ = rows; }
    void setCommandWindowColSize(std::uint64_t columns) { windowColumns_ = columns; }

    bool getOkToFlushSparingly() const { return okToFlushSparingly_; }
    void setOkToFlushSparingly(bool ok) { okToFlushSparingly_ = ok; }

    bool getSuppressDebugControlOutput() const { return suppressDebugControlOutput_; }
    void setSuppressDebugControlOutput(bool suppress) { suppressDebugControlOutput_ = suppress; }

    bool getAllowAutoCancel() const { return allowAutoCancel_; }
    void setAllowAutoCancel(bool allow) { allowAutoCancel_ = allow; }

private:
    SinkPtr outSink_;
    SinkPtr errSink_;
    DequeueMode dequeueMode_ = DequeueMode::DEQUEUE_AT_PROMPT;
    OptionalName queueName_;
    std::chrono::milliseconds maxRunTime_{-1};
    std::vector<std::string> groupNames_;
    capabilities::CapabilityList capabilities_ = ~capabilities::CapabilityList();
    ImpersonatorPtr impersonator_;
    OptionalName coalescerName_;
    std::shared_ptr<CoalesceableData> coalesceableData_;
    boost::optional<std::uint64_t> windowRows_;
    boost::optional<std::uint64_t> windowColumns_;
    bool readyToExecute_ = true;
    bool okToFlushSparingly_ = false;
    bool suppressDebugControlOutput_ = false;
    bool allowAutoCancel_ = false;
};

}  // namespace cmddistributor
