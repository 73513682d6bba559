/*
 * Builds sample objects with fixed contents. The functions `messages`, `replies` and `events` each
 * return a new vector of base-class pointers, so a test can loop over them and check that a reader
 * restores the class behind each one. Small builders fill in what samples have in common:
 * `enqueue` wraps a unit, `breakpoint` wraps breakpoint details and `replyWith` wraps a result.
 * Two samples come from `lookAlike`, which writes a model, swaps the class key in the bytes and
 * reads them back, so they depend on the layout of the archive.
 */
#pragma once

/// One object, or a few, of every message, reply and event class that travels between processes,
/// for the tests and the fuzzing of their readers. Needs the library's private headers and the
/// private wire archives, which make the two messages that the library keeps to itself.

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/core/demangle.hpp>
#include <boost/make_shared.hpp>

#include "eventmgr/Messages.hpp"
#include "exchange/WireArchive.hpp"
#include "kxutil/capabilities/CapabilitiesChanged.hpp"
#include "kxutil/cmddistributor/DebugLoopEvent.hpp"
#include "kxutil/cmddistributor/IIPCancelMessage.hpp"
#include "kxutil/cmddistributor/IIPEnqueueMessage.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/cmddistributor/IIPRunNowMessage.hpp"
#include "kxutil/cmddistributor/IIPStateEvents.hpp"
#include "kxutil/debugger/DebuggerMessages.hpp"
#include "kxutil/events/ConnectorPortEvent.hpp"
#include "kxutil/events/FlushMessage.hpp"
#include "kxutil/events/IqmInputRequestEvent.hpp"
#include "kxutil/events/IqmPermissionsToRunChangedEvent.hpp"
#include "kxutil/events/PromptEvent.hpp"
#include "kxutil/events/QVMShutdownEvent.hpp"
#include "kxutil/events/ScopedInputRequestEvent.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/io/CommandLineEvents.hpp"
#include "kxutil/io/PrintableErrorEvent.hpp"
#include "kxutil/io/TextEvents.hpp"
#include "kxutil/matrixref/ReleaseRefMessage.hpp"
#include "kxutil/requests/EvalIIP.hpp"
#include "kxutil/workspace/WorkspaceMessages.hpp"
#include "support/Arrays.hpp"
#include "support/MapWorkspace.hpp"

namespace support::exchanged {

using namespace foundation::msg_svc;
using namespace foundation::msg_svc::exchange;
using namespace ::cmddistributor;
using kxutil::cmddistributor::WhenToDequeue::DEQUEUE_AT_IDLE;
using kxutil::contextmgr::QcrID;
using kxutil::contextmgr::QvmID;
using kxutil::prompt::INPUT_PROMPT;
using Names = std::vector<std::string>;

// One id serves requests, results and events alike, so samples cannot be told apart by it.
inline constexpr IDType kId(1, 2);

// Returns a pointer to the concrete class, which converts to the base pointer where a vector or a
// parameter asks for one.
template <class T, class... Arguments>
boost::shared_ptr<T> make(Arguments&&... arguments) {
    return boost::make_shared<T>(std::forward<Arguments>(arguments)...);
}

/// With a cause, a frame, arguments and a JSON map.
inline RuntimeException error() {
    // Its own lists are empty, so the nesting ends here: the outer error has one cause, and that
    // cause has none.
    const RuntimeException cause(kxutil::cmddistributor::EXECUTION_FAILED, "cause", "", "", {}, {});
    // The arguments mix a number with UTF-16 text, and the JSON reads {"data": [true, {"inner":
    // 1}]}, so a reader has to cope with mixed types and with an object inside an array inside a
    // map.
    return {kxutil::cmddistributor::EXECUTION_FAILED,
            u"broken",
            "demo:broken",
            "solve",
            {{u"a.lua", "solve", 3}},
            {cause},
            false,
            {1.5, std::u16string(u"text")},
            {{"data", foundation::json::Array{true, foundation::json::Object{{"inner", 1}}}}}};
}

inline transport::Payload payloadOf(std::string_view bytes) {
    transport::Payload payload;
    // `copy` does not check the room at its destination, so the chunk is made exactly as long as
    // the bytes. The payload then no longer depends on the caller's string.
    bytes.copy(payload.emplace_back(bytes.size()).bytes().data(), bytes.size());
    return payload;
}

/// A message that the library keeps to itself, and so no test can make: read from the archive of
/// `model`, which has the same fields, with `key` in place of the model's export key.
inline MessagePtr lookAlike(const Message& model, const std::string& modelKey,
                            const std::string& key) {
    // The key is expected in the archive as an eight-byte length in the machine's own byte order,
    // then the characters. The length must change along with the name:
    // "kxutil::workspace::WorkspaceDeletedMessage" has 42 characters and
    // "kxutil::workspace::ForgetValuesMessage" has 38.
    const auto prefixed = [](const std::string& name) {
        const std::uint64_t length = name.size();
        return std::string(reinterpret_cast<const char*>(&length), sizeof length) + name;
    };
    // Searching for the length together with the name keeps a longer string that merely contains
    // the key from matching.
    const std::string modelName = prefixed(modelKey);
    std::stringbuf out;
    writeObject(out, &model, std::string("noqueue"));
    std::string bytes = std::move(out).str();
    const std::size_t at = bytes.find(modelName);
    // At `npos`, `replace` would throw `std::out_of_range`, which would not tell which key was
    // missing.
    if (at == std::string::npos) {
        throw std::logic_error("the archive does not name " + modelKey);
    }
    // Only the first occurrence is replaced. The names may differ in length, so the bytes behind
    // it move: 42 characters giving way to 38 shorten the archive by 4.
    bytes.replace(at, modelName.size(), prefixed(key));
    std::string queue;
    MessagePtr message = readObject<Message>(payloadOf(bytes), queue);
    // `typeid` of a reference to a polymorphic class gives the class of the object itself, so the
    // check below sees what the reader really made. For the same reason `key` must be spelled
    // exactly as the demangled, fully qualified class name.
    const Message& made = *message;
    if (boost::core::demangle(typeid(made).name()) != key) {
        throw std::logic_error("the archive did not make a " + key);
    }
    return message;
}

// Everything but the unit is fixed, so the enqueue samples differ only in what they run. Different
// numbers for neighbouring fields, such as 4 and 5 or 24 and 80, make a swap visible.
inline MessagePtr enqueue(const boost::shared_ptr<const IIP>& unit) {
    return make<IIPEnqueueMessage>(
        unit, kId, QcrID(4), QvmID(5), nullptr, DEQUEUE_AT_IDLE, u"queue",
        capabilities::CapabilityList(), nullptr, true, u"", nullptr, true, 24, 80, true,
        Names{"group"}, std::chrono::seconds(5), IIPEnqueueMessage::EventTags{{u"figure", kId}});
}

// The caller names only the message class, and `Info` follows from the argument. The parameter
// `Message` hides the base class of that name in here.
template <class Message, class Info>
MessagePtr breakpoint(Info info) {
    return make<Message>(QcrID(4), QvmID(5), nullptr, std::move(info));
}

/// Sent with the queue's name ahead of them.
inline std::vector<MessagePtr> messages() {
    using namespace DunMarrow::lxe;
    using namespace eventmgr::detail;
    using namespace kxutil::debugger;
    using namespace kxutil::workspace;
    using Inputs = std::vector<const ztArray_tag*>;
    // Static because the opaque data below holds only a raw pointer to the array. A local array
    // would be destroyed on return and leave that pointer dangling in the returned message.
    static const matrix::ArrayPtr input = matrix::create("text");  // which a call points to
    const eventmgr::EmID manager(6);
    // Serves two samples: the subscription takes its static tags, and the publish message carries
    // the event itself.
    const auto event = make<kxutil::prompt::PromptEvent>(INPUT_PROMPT, "group");
    // The units cover an evaluation, a function call made by `FEvalCmdRequest`, and a call built
    // by hand because it takes opaque data. The two flush messages are different classes, so the
    // first keeps its full name.
    return {
        enqueue(make<EvalIIP>("user eval", DEFAULT_STREAM, make<support::MapWorkspace>(), nullptr,
                              nullptr, u"x = 1", CodeType::ScriptType, "test")),
        enqueue(FEvalCmdRequest<void>("f", 0, DataArrays{1.0, "two"}).getIIP()),
        enqueue(make<FEvalIIP>("f", 1,
                               make<FEvalOpaqueData<DataArrays, Inputs>>(Inputs{input.get()}),
                               DEFAULT_STREAM, nullptr, nullptr, QvmID(3), QvmID(4), true, "test")),
        make<IIPCancelMessage>(kId, true),
        make<IIPRunNowMessage>(kId),
        make<BreakInDebuggerMsg>(QcrID(4)),
        breakpoint<SetLineBreakpointMsg>(LineBreakpoint{"a.lua", 3}),
        breakpoint<ClearLineBreakpointMsg>(LineBreakpoint{"a.lua", 3}),
        breakpoint<SetGlobalBreakpointMsg>(GlobalBreakpoint()),
        breakpoint<ClearGlobalBreakpointMsg>(GlobalBreakpoint()),
        breakpoint<ClearAllBreakpointsMsg>(NullDebugInfo()),
        make<kxutil::matrixref::ReleaseRefMessage>(7),
        make<OneVariableGetMessage>("x", kId),
        make<VariablesGetMessage>(Names{"x", "y"}, kId),
        make<VariablesSetMessage>(Names{"x", "y"}, DataArrays{1.0, "two"},
                                  VariablesSetMessage::VAR_SET, kId),
        make<WorkspaceDeletedMessage>(kId),
        lookAlike(WorkspaceDeletedMessage(kId), "kxutil::workspace::WorkspaceDeletedMessage",
                  "kxutil::workspace::ForgetValuesMessage"),
        lookAlike(WorkspaceDeletedMessage(kId), "kxutil::workspace::WorkspaceDeletedMessage",
                  "kxutil::workspace::WatchWorkspaceMessage"),
        make<kxutil::eventmgr::detail::FlushMessage>(),
        make<FlushMessage>(manager, true),
        make<StreamFlushMessage>(manager, kId, 7),
        make<SubscriptionMessage>(manager, kId, 7, event->getStaticTags()),
        make<PublishMessage>(manager, event, true),
    };
}

// The reply takes ownership of the result. `Content` follows from the argument, so the caller
// names only the result class.
template <class Result, class Content>
ReplyPtr replyWith(Content content) {
    return make<kxutil::cmddistributor::IIPReply>(
        std::make_unique<Result>(kId, std::move(content)));
}

// `FEvalResult` appears twice because it can hold either the arrays themselves or arrays that are
// already serialized, and a reader has to tell the two apart.
inline std::vector<ReplyPtr> replies() {
    using namespace kxutil::workspace;
    return {
        make<Reply>(),
        replyWith<IIPResult>(error()),
        replyWith<FEvalResult>(DataArrays{1.0, "two"}),
        replyWith<FEvalResult>(SerializedArrays{support::bytesOf(matrix::create("text"))}),
        make<IIPCancelReply>(IIPCancelReply::CANCELLED),
        make<kxutil::debugger::BreakpointReply>(error()),
        make<VariablesGetReply>(std::vector<VariableEntry>{{"x", {VARIABLE_WITH_VALUE, 2.5}}}),
    };
}

inline std::vector<eventmgr::EventPtr> events() {
    using namespace kxutil::io;
    using namespace kxutil::utils;
    // One list fills all four places of `CapabilitiesChanged`. A test that must tell the places
    // apart needs lists of its own.
    const capabilities::CapabilityList list{capabilities::Capability::Debugging};
    return {
        make<eventmgr::ShutdownEvent>(),
        make<kxutil::eventmgr::QVMShutdownEvent>(),
        make<kxutil::capabilities_api::CapabilitiesChanged>(list, list, list, list),
        make<ConnectorPortEvent>("8080", "key", "url"),
        make<IqmPermissionsToRunChangedEvent>(true),
        make<InputRequestEvent>(INPUT_PROMPT),
        make<IqmInputRequestEvent>(INPUT_PROMPT, kId, 4U),
        make<ScopedInputRequestEvent>(ScopedInputRequestEvent::RESTORE, kId, INPUT_PROMPT),
        make<kxutil::prompt::IdleEvent>(true, "group"),
        make<kxutil::prompt::PromptEvent>(INPUT_PROMPT, "group"),
        make<CLCEvent>(),
        make<HomeEvent>(),
        make<RemainingCharsEvent>(u"rest", INPUT_PROMPT),
        make<PrintableErrorEvent>(kId, error(), u"text"),
        make<TextBaseEvent>(kId, OUTPUT, u"text"),
        make<SinkTextEvent>(kId, OUTPUT, u"text"),
        make<DebugLoopEvent>(kId, DebugLoopEvent::ENTERED, INPUT_PROMPT),
        make<IIPQueuedEvent>(kId),
        make<IIPRequeuedEvent>(kId),
        make<IIPReactivatedEvent>(kId),
        make<IIPStartedEvent>(kId),
        make<IIPSuspendedEvent>(kId),
        make<IIPResumedEvent>(kId),
        make<IIPDiscardedEvent>(kId),
        make<IIPCompletedEvent>(kId, DEQUEUE_AT_IDLE),
        make<detail::LastIIPEvent>(kId, DEQUEUE_AT_IDLE),
    };
}

}  // namespace support::exchanged
