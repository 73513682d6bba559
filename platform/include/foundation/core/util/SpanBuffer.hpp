#pragma once

#include <cstddef>
#include <streambuf>

namespace foundation::core::util {

/// A stream buffer that reads from borrowed memory.
class SpanReadBuffer : public std::streambuf {
public:
    SpanReadBuffer(const void* data, std::size_t size) {
        char* begin = const_cast<char*>(static_cast<const char*>(data));  // never written to
        setg(begin, begin, begin + size);
    }
};

/// A stream buffer that writes into borrowed memory, and fails when that is full.
class SpanWriteBuffer : public std::streambuf {
public:
    SpanWriteBuffer(void* data, std::size_t size) {
        setp(static_cast<char*>(data), static_cast<char*>(data) + size);
    }

    std::size_t written() const { return static_cast<std::size_t>(pptr() - pbase()); }
};

}  // namespace foundation::core::util
