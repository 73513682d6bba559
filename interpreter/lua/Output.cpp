/*
 * Sends Lua's print, and what its io library writes to stdout and stderr, to the command window.
 * install puts the replacements in place and keeps the original function that returns the default
 * file. The replacements for files look at the file in argument 1: text for the two standard files
 * goes through a Stream, which decodes UTF-8 for the window, and calls for other files go to
 * callOriginal. endCommand drops the decoders between commands.
 */
#include "lua/Output.hpp"

#include <cstdio>
#include <string>

#include "foundation/core/io/Streams.hpp"
#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"
#include "lua/Binding.hpp"

namespace iqm::lua {

Output::Stream::Stream(kxutil::io::StreamTypeEnum type)
    : window_(kxutil::io::ActiveCmdWinSinkProxy::getInstance(type, nullptr)
                  ->getUnicodeOutStreamBuffer()) {}

void Output::Stream::write(std::string_view text) {
    if (!decoder_) {
        decoder_ = foundation::core::io::make_streambuf_adaptor(window_, "UTF-8");
    }
    const auto decoder = decoder_;  // a sink may run another command, which resets it
    decoder->sputn(text.data(), std::ssize(text));
}

void Output::Stream::flush() {
    // Goes to the window itself, so it also works before the first write, when there is no decoder
    // yet.
    window_->pubsync();
}

Output::Output() : out_(kxutil::io::OUTPUT), error_(kxutil::io::ERROR) {}

void Output::install(lua_State* lua) {
    lua_pushglobaltable(lua);
    setMethod<&Output::print>(lua, "print", *this);

    lua_getglobal(lua, LUA_IOLIBNAME);
    setMethod<&Output::writeToDefaultFile>(lua, "write", *this);
    setMethod<&Output::flushDefaultFile>(lua, "flush", *this);
    lua_getfield(lua, -1, "output");
    // Kept as a bare C function, so a script that later replaces io.output does not change how the
    // default file is found.
    getDefaultFile_ = lua_tocfunction(lua, -1);

    luaL_getmetatable(lua, LUA_FILEHANDLE);
    lua_getfield(lua, -1, "__index");
    setMethod<&Output::writeToFile>(lua, "write", *this);
    setMethod<&Output::flushFile>(lua, "flush", *this);
    lua_pop(lua, 5);
}

void Output::endCommand() {
    out_.reset();
    error_.reset();
}

int Output::print(lua_State* lua) {
    // The whole line is built first, so an error in a later argument's __tostring leaves nothing
    // half printed. print(1, "a") writes 1, a tab, a and a newline.
    std::string line;
    const int count = lua_gettop(lua);
    for (int argument = 1; argument <= count; ++argument) {
        if (argument > 1) {
            line += '\t';
        }
        luaL_tolstring(lua, argument, nullptr);
        line += checkText(lua, -1);
        lua_pop(lua, 1);
    }
    line += '\n';
    out_.write(line);
    out_.flush();
    return 0;
}

Output::Stream* Output::streamOfFile(lua_State* lua) {
    const auto* const file = static_cast<luaL_Stream*>(luaL_testudata(lua, 1, LUA_FILEHANDLE));
    if (file == nullptr) {
        return nullptr;
    }
    return file->f == stdout ? &out_ : file->f == stderr ? &error_ : nullptr;
}

int Output::writeToFile(lua_State* lua) {
    Stream* const stream = streamOfFile(lua);
    if (stream == nullptr) {
        return callOriginal(lua);
    }
    for (int argument = 2; argument <= lua_gettop(lua); ++argument) {
        stream->write(checkText(lua, argument));
    }
    // The file itself is the result, which allows f:write("a"):write("b").
    lua_settop(lua, 1);
    return 1;
}

int Output::flushFile(lua_State* lua) {
    Stream* const stream = streamOfFile(lua);
    if (stream == nullptr) {
        return callOriginal(lua);
    }
    stream->flush();
    lua_settop(lua, 1);
    return 1;
}

int Output::writeToDefaultFile(lua_State* lua) {
    return passStandardDefaultFile(lua) ? writeToFile(lua) : callOriginal(lua);
}

int Output::flushDefaultFile(lua_State* lua) {
    return passStandardDefaultFile(lua) ? flushFile(lua) : callOriginal(lua);
}

/// Makes the default output file the first argument, if it is one of the two.
bool Output::passStandardDefaultFile(lua_State* lua) {
    lua_pushcfunction(lua, getDefaultFile_);
    lua_call(lua, 0, 1);
    // io.write("a") starts with "a" alone on the stack; with the file below it, the arguments are
    // those of file:write("a"). Any other file is taken out again, so that callOriginal sees the
    // call as it was made.
    lua_insert(lua, 1);
    if (streamOfFile(lua) == nullptr) {
        lua_remove(lua, 1);
        return false;
    }
    return true;
}

}  // namespace iqm::lua
