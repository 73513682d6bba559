#pragma once

/// What the machine takes for the same jobs without the library. The library's figures mean
/// something on another machine only as ratios to these.

namespace bench {

/// Microseconds for 64 bytes to reach another process and return, on a blocking Unix socket.
double socketRoundTrip();

/// Microseconds to hand a no-op to a thread by mutex and condition variable, and await it on a
/// Boost future.
double threadRoundTrip();

/// MiB/s, both ways counted, of 64 MiB echoed over a Unix socket into freshly allocated buffers.
double socketBulk();

}  // namespace bench
