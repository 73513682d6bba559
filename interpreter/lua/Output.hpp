#pragma once

#include <string_view>

#include <lua.hpp>

#include "kxutil/io/KXSink.hpp"
#include "kxutil/io/StreamType.hpp"

namespace iqm::lua {

/// Leads `print`, and what is written to `io.stdout` and `io.stderr`, to the command window. Other
/// files stay as they are. It must outlive the Lua state.
class Output {
public:
    Output();

    void install(lua_State* lua);

    /// Ends a character that a command left unfinished, which would otherwise spoil the output of
    /// the next.
    void endCommand();

private:
    class Stream {
    public:
        explicit Stream(kxutil::io::StreamTypeEnum type);

        void write(std::string_view text);
        void flush();
        void reset() { decoder_.reset(); }

    private:
        kxutil::io::KXSink::UnicodeBufferPtr window_;
        kxutil::io::KXSink::NarrowBufferPtr decoder_;
    };

    /// Null unless the first argument is one of the two files.
    Stream* streamOfFile(lua_State* lua);

    int print(lua_State* lua);
    int writeToFile(lua_State* lua);
    int flushFile(lua_State* lua);
    int writeToDefaultFile(lua_State* lua);
    int flushDefaultFile(lua_State* lua);
    bool passStandardDefaultFile(lua_State* lua);

    Stream out_;
    Stream error_;
    lua_CFunction getDefaultFile_ = nullptr;
};

}  // namespace iqm::lua
