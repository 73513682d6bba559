#pragma once

/// The library's figures, taken through its public interface. Each workload starts an interpreter
/// of its own: a `kxhost` for the remote ones, and a context in this process for the others. They
/// throw if a result is wrong.

namespace bench {

/// Microseconds to enqueue an empty packaged task and wait for it.
double localRoundTrip();

/// Microseconds to evaluate `x = 1` and wait for it.
double remoteRoundTrip();

/// Such evaluations a second, with 1,000 in flight.
double remotePipelined();

/// Lines a second, while one command prints 20,000 flushed lines into the caller's sink.
double remoteOutput();

/// Microseconds for a command to read a scalar of the caller's workspace.
double remoteWorkspaceGet();

/// MiB/s, both ways counted, of an identity function on a 64 MiB data array.
double remoteBulk();

/// MiB by which the first such call makes a process grow at its peak: the larger of the two.
double remoteBulkPeakMemory();

/// The cost of a request that is enqueued and then cancelled by its group, with 100,000 queued,
/// over that with 1,000.
double deepQueueRatio();

}  // namespace bench
