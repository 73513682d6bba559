#include "lua/Hooks.hpp"

#include <utility>

#include "foundation/core/util/ScopeGuard.hpp"
#include "lua/Binding.hpp"

namespace iqm::lua {
namespace {

using foundation::core::util::scope_guard;
using Verdict = Supervisor::Verdict;

// ThreadSanitizer holds a signal back until its thread is in instrumented code, which Lua is not.
// There a count hook takes the thread to such code now and then.
#ifdef __SANITIZE_THREAD__
constexpr int kRestingMask = LUA_MASKCOUNT;
#else
constexpr int kRestingMask = 0;
#endif
constexpr int kRestingCount = 1000;

Hooks*& hooksOf(lua_State* lua) {
    return *static_cast<Hooks**>(lua_getextraspace(lua));
}

/// Calls the bound value with the arguments, and returns what it returns.
int callBoundValue(lua_State* lua) {
    lua_pushvalue(lua, kBoundValue);
    lua_insert(lua, 1);
    lua_call(lua, lua_gettop(lua) - 1, LUA_MULTRET);
    return lua_gettop(lua);
}

}  // namespace

std::string_view chunkName(const lua_Debug& frame) {
    const std::string_view source(frame.source, frame.srclen);
    if (source.starts_with('@') || source.starts_with('=')) {
        return source.substr(1);
    }
    const bool isOneLine = source.find('\n') == std::string_view::npos;
    return isOneLine && source.size() < LUA_IDSIZE ? source : frame.short_src;
}

Hooks::Command::Command(Hooks& hooks, lua_State* thread)
    : hooks_(hooks),
      outerThread_(hooks.running_),
      outerInterrupted_(std::exchange(hooks.interrupted_, false)),
      outerAlarmEnabled_(hooks.alarm_.enable(true)) {
    hooks.checkpoint_ = hooks.alarm_.isDue() ? Checkpoint::AtNextLine : Checkpoint::NotDue;
    hooks.switchTo(thread);
}

Hooks::Command::~Command() {
    hooks_.alarm_.enable(outerAlarmEnabled_);
    hooks_.interrupted_ = outerInterrupted_;
    hooks_.checkpoint_ = Checkpoint::NotDue;
    hooks_.switchTo(outerThread_);
}

Hooks::Hooks(Supervisor& supervisor) : supervisor_(supervisor), alarm_([this] { onAlarm(); }) {}

void Hooks::install(lua_State* lua) {
    hooksOf(lua) = this;  // coroutines inherit it

    lua_getglobal(lua, LUA_COLIBNAME);
    setMethod<&Hooks::resumeOrClose>(lua, "resume", *this);
    setMethod<&Hooks::resumeOrClose>(lua, "close", *this);
    setMethod<&Hooks::wrap>(lua, "wrap", *this);
    lua_pushglobaltable(lua);
    setMethod<&Hooks::xpcall>(lua, "xpcall", *this);
    lua_getglobal(lua, LUA_DBLIBNAME);
    setMethod<&Hooks::leaveDebugPrompt>(lua, "resume", *this);
    lua_pop(lua, 3);
}

void Hooks::breakOnError(lua_State* lua) {
    if (!interrupted_ && supervisor_.breaksOnError()) {
        consult(lua, Verdict::Break);
    }
}

void Hooks::onAlarm() {
    if (lua_State* const lua = running_) {
        auto expected = Checkpoint::NotDue;
        checkpoint_.compare_exchange_strong(expected, Checkpoint::AfterNextLine);
        lua_sethook(lua, hook, lua_gethookmask(lua) | LUA_MASKLINE, lua_gethookcount(lua));
    }
}

void Hooks::hook(lua_State* lua, lua_Debug* frame) {
    Hooks& self = *hooksOf(lua);
    if (self.running_ == nullptr) {
        return;
    }
    if (frame->event == LUA_HOOKLINE && !self.interrupted_) {
        translatingExceptions(lua, [&] {
            self.onLine(lua, *frame);
            return 0;
        });
    }
    if (self.interrupted_) {
        luaL_error(lua, "interrupted");
    }
}

void Hooks::onLine(lua_State* lua, lua_Debug& frame) {
    Verdict verdict = Verdict::Continue;
    if (checkpoint_ == Checkpoint::AfterNextLine) {
        checkpoint_ = Checkpoint::AtNextLine;
    } else if (checkpoint_ == Checkpoint::AtNextLine) {
        verdict = checkpoint();
    }
    if (verdict == Verdict::Continue && supervisor_.hasLineBreakpoints()) {
        lua_getinfo(lua, "S", &frame);
        if (supervisor_.breaksAt(chunkName(frame), frame.currentline)) {
            verdict = Verdict::Break;
        }
    }
    consult(lua, verdict);
}

// The alarm is off while the supervisor runs other people's code, which a signal could disturb.

Verdict Hooks::checkpoint() {
    const scope_guard restore([this, enabled = alarm_.enable(false)] { alarm_.enable(enabled); });
    alarm_.clear();
    checkpoint_ = Checkpoint::NotDue;
    return supervisor_.checkpoint();
}

void Hooks::consult(lua_State* lua, Verdict verdict) {
    if (verdict == Verdict::Break) {
        stopped_ = lua;
        const scope_guard restore([this, enabled = alarm_.enable(false)] {
            stopped_ = nullptr;
            alarm_.enable(enabled);
        });
        verdict = supervisor_.debugLoop();
    }
    interrupted_ = verdict == Verdict::Interrupt;
    updateHook();
}

void Hooks::switchTo(lua_State* thread) {
    running_ = thread;
    if (thread != nullptr) {
        updateHook();
    }
}

void Hooks::updateHook() {
    lua_State* const lua = running_;
    if (interrupted_) {
        // Every further instruction fails, so `pcall` cannot hold the error up.
        lua_sethook(lua, hook, LUA_MASKCOUNT, 1);
    } else if (checkpoint_ != Checkpoint::NotDue || supervisor_.hasLineBreakpoints()) {
        lua_sethook(lua, hook, kRestingMask | LUA_MASKLINE, kRestingCount);
    } else if (lua_gethook(lua) == hook || lua_gethook(lua) == nullptr) {  // not the script's own
        lua_sethook(lua, hook, kRestingMask, kRestingCount);
    }
}

template <class Body>
int Hooks::inCoroutine(lua_State* coroutine, Body body) {
    lua_State* const outer = running_;
    if (coroutine == nullptr || outer == nullptr) {
        return body();
    }
    switchTo(coroutine);
    const scope_guard restore([this, outer] { switchTo(outer); });
    return body();
}

int Hooks::resumeOrClose(lua_State* lua) {
    return inCoroutine(lua_tothread(lua, 1), [lua] { return callOriginal(lua); });
}

int Hooks::wrap(lua_State* lua) {
    callOriginal(lua);
    pushMethod<&Hooks::callWrapped>(lua, *this);
    return 1;
}

int Hooks::callWrapped(lua_State* lua) {
    lua_getupvalue(lua, kBoundValue, 1);
    lua_State* const coroutine = lua_tothread(lua, -1);
    lua_pop(lua, 1);
    return inCoroutine(coroutine, [lua] { return callBoundValue(lua); });
}

// The handler of an error that a hook raises runs without hooks, so nothing could stop it.
int Hooks::xpcall(lua_State* lua) {
    luaL_checktype(lua, 2, LUA_TFUNCTION);
    lua_pushvalue(lua, 2);
    pushMethod<&Hooks::handleUnlessInterrupted>(lua, *this);
    lua_replace(lua, 2);
    return callOriginal(lua);
}

int Hooks::handleUnlessInterrupted(lua_State* lua) {
    return interrupted_ ? 1 : callBoundValue(lua);
}

int Hooks::leaveDebugPrompt(lua_State* lua) {
    return supervisor_.resume() ? 0 : luaL_error(lua, "no command is stopped in the debugger");
}

}  // namespace iqm::lua
