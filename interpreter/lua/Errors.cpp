#include "lua/Errors.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fl/i18n/Text.hpp"
#include "lua/Binding.hpp"
#include "lua/Hooks.hpp"

namespace iqm::lua {
namespace {

// A stack that overflowed has some hundred thousand levels.
constexpr int kMaxLevels = 100;

std::string functionName(const lua_Debug& frame) {
    if (frame.name != nullptr) {
        return frame.name;
    }
    return frame.linedefined == 0 ? "main chunk" : "anonymous function";
}

std::vector<cmddistributor::StackFrame> collectFrames(lua_State* lua) {
    std::vector<cmddistributor::StackFrame> frames;
    lua_Debug frame{};
    for (int level = 0; level < kMaxLevels && lua_getstack(lua, level, &frame) != 0; ++level) {
        lua_getinfo(lua, "Sln", &frame);
        if (frame.currentline >= 0) {
            frames.push_back({fl::i18n::to_ustring(chunkName(frame)), functionName(frame),
                              static_cast<double>(frame.currentline)});
        }
    }
    return frames;
}

std::optional<std::string> textField(lua_State* lua, int index, const char* name) {
    std::optional<std::string> text;
    if (lua_istable(lua, index)) {
        if (lua_getfield(lua, index, name) == LUA_TSTRING) {
            text = checkText(lua, -1);
        }
        lua_pop(lua, 1);
    }
    return text;
}

std::string messageOf(lua_State* lua, int index) {
    if (std::optional<std::string> message = textField(lua, index, "message")) {
        return *std::move(message);
    }
    luaL_tolstring(lua, index, nullptr);
    std::string message(checkText(lua, -1));
    lua_pop(lua, 1);
    return message;
}

}  // namespace

cmddistributor::RuntimeException describeError(lua_State* lua, int index) {
    std::vector<cmddistributor::StackFrame> frames = collectFrames(lua);
    std::string function = frames.empty() ? std::string() : frames.front().name;
    return cmddistributor::RuntimeException(kxutil::cmddistributor::EXECUTION_FAILED,
                                            messageOf(lua, index),
                                            textField(lua, index, "id").value_or(kRuntimeError),
                                            std::move(function), std::move(frames));
}

}  // namespace iqm::lua
