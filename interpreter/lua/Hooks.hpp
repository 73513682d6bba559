#pragma once

#include <atomic>
#include <string_view>

#include <lua.hpp>

#include "iqm/Evaluator.hpp"
#include "lua/Alarm.hpp"

namespace iqm::lua {

/// The name by which frames and breakpoints know a chunk. `frame` has its "S" fields.
std::string_view chunkName(const lua_Debug& frame);

/// Puts running Lua code under its supervisor: checkpoints, line breakpoints and interrupts. A hook
/// is set only while one of them needs it. Each coroutine has a hook of its own, so this follows
/// which one is running.
///
/// It must outlive the Lua state. Only `requestCheckpoint` is for other threads.
class Hooks {
public:
    /// The time for which a command runs on `thread`. Commands nest.
    class Command {
    public:
        Command(Hooks& hooks, lua_State* thread);
        ~Command();
        Command(const Command&) = delete;
        Command& operator=(const Command&) = delete;

    private:
        Hooks& hooks_;
        lua_State* outerThread_;
        bool outerInterrupted_;
        bool outerAlarmEnabled_;
    };

    explicit Hooks(Supervisor& supervisor);

    /// Adapts the standard libraries, and adds `debug.resume`.
    void install(lua_State* lua);

    void requestCheckpoint(Clock::time_point when) noexcept { alarm_.set(when); }

    /// For the handler of an error that ends the command, while its stack still stands.
    void breakOnError(lua_State* lua);

    /// The thread or coroutine that runs the innermost command; null between commands.
    lua_State* runningThread() const { return running_; }

    /// The one that stands at the debug prompt, or null.
    lua_State* stoppedThread() const { return stopped_; }

private:
    /// Lua reports a new line as soon as a line hook is set, even in the middle of a statement.
    enum class Checkpoint { NotDue, AfterNextLine, AtNextLine };

    static void hook(lua_State* lua, lua_Debug* frame);
    void onAlarm();
    void onLine(lua_State* lua, lua_Debug& frame);
    void consult(lua_State* lua, Supervisor::Verdict verdict);
    Supervisor::Verdict checkpoint();
    void switchTo(lua_State* thread);
    void updateHook();

    template <class Body>
    int inCoroutine(lua_State* coroutine, Body body);
    int resumeOrClose(lua_State* lua);
    int wrap(lua_State* lua);
    int callWrapped(lua_State* lua);
    int xpcall(lua_State* lua);
    int handleUnlessInterrupted(lua_State* lua);
    int leaveDebugPrompt(lua_State* lua);

    Supervisor& supervisor_;
    lua_State* stopped_ = nullptr;
    bool interrupted_ = false;

    // Shared with the signal handler.
    std::atomic<lua_State*> running_ = nullptr;
    std::atomic<Checkpoint> checkpoint_ = Checkpoint::NotDue;
    Alarm alarm_;
};

}  // namespace iqm::lua
