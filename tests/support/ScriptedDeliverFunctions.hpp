/*
 * Answers debugger messages from a test's own function. Each override turns its message into a
 * short phrase, passes both to the script and returns the script's reply unchanged, without
 * looking at the routing. The `describe` overloads supply the words after "set" or "clear", and
 * the message itself is there for details that the phrase leaves out.
 */
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "kxutil/debugger/DeliverFunctions.hpp"

namespace support {

/// Describes each debugger message in words, such as "set model.lua:12", and leaves the answer to a
/// function.
class ScriptedDeliverFunctions : public kxutil::utils::DeliverFunctions {
public:
    using Message = foundation::msg_svc::exchange::Message;
    using Script = std::function<ReplyPtr(const std::string& words, const Message& message)>;

    // The script must not be empty: calling an empty `std::function` throws
    // `std::bad_function_call`.
    explicit ScriptedDeliverFunctions(Script script) : script_(std::move(script)) {}

    ReplyPtr clearAllBreakpoints(const Routing& /*routing*/,
                                 const kxutil::debugger::ClearAllBreakpointsMsg& message) override {
        return script_("clear all", message);
    }
    ReplyPtr breakInDebugger(const Routing& /*routing*/,
                             const kxutil::debugger::BreakInDebuggerMsg& message) override {
        // A context whose id is 4 gives "break into 4".
        return script_("break into " + std::to_string(message.getQcrID().value), message);
    }
    ReplyPtr clearLineBreakpoint(const Routing& /*routing*/,
                                 const kxutil::debugger::ClearLineBreakpointMsg& message) override {
        return script_("clear " + describe(message.getDebugInfo()), message);
    }
    ReplyPtr clearGlobalBreakpoint(
        const Routing& /*routing*/,
        const kxutil::debugger::ClearGlobalBreakpointMsg& message) override {
        return script_("clear " + describe(message.getDebugInfo()), message);
    }
    ReplyPtr setGlobalBreakpoint(const Routing& /*routing*/,
                                 const kxutil::debugger::SetGlobalBreakpointMsg& message) override {
        return script_("set " + describe(message.getDebugInfo()), message);
    }
    ReplyPtr setLineBreakpoint(const Routing& /*routing*/,
                               const kxutil::debugger::SetLineBreakpointMsg& message) override {
        return script_("set " + describe(message.getDebugInfo()), message);
    }

private:
    static std::string describe(const DunMarrow::lxe::LineBreakpoint& breakpoint) {
        return breakpoint.file + ":" + std::to_string(breakpoint.line);
    }
    // Uses the enumerator's number, so a condition with the value 2 gives "set condition 2" or
    // "clear condition 2".
    static std::string describe(const DunMarrow::lxe::GlobalBreakpoint& breakpoint) {
        return "condition " + std::to_string(static_cast<int>(breakpoint.condition));
    }

    // Runs on the delivering thread without a lock, so a script that several threads reach must
    // guard its own state.
    Script script_;
};

}  // namespace support
