#pragma once

#include <future>
#include <memory>
#include <thread>

#include "context/Breakpoints.hpp"
#include "iqm/Context.hpp"
#include "queue/Inbox.hpp"

namespace iqm {

class Engine;

/// A context as other threads see it: its inbox, its breakpoints and the thread that serves them.
/// That thread, and any that is delivering a message, share it with the `Context`.
class Worker : public std::enable_shared_from_this<Worker> {
public:
    /// The worker whose thread is calling, or null.
    static Worker* current();

    explicit Worker(ContextOptions options);

    /// Returns when the thread is serving, or throws why it is not. `stop` must follow either way.
    void start();

    /// Closes the inbox, and waits for the thread unless that is calling.
    void stop();

    /// For the worker's own thread.
    void runNow(const IDType& id);

    kxutil::contextmgr::QcrID qcrID() const { return options_.qcrID; }
    kxutil::contextmgr::QvmID qvmID() const { return options_.qvmID; }
    Inbox& inbox() { return inbox_; }

private:
    void live(std::promise<void> started);
    void serve(Engine& engine, std::promise<void>& started);

    const ContextOptions options_;
    Inbox inbox_;
    Breakpoints breakpoints_{inbox_};
    Engine* engine_ = nullptr;  // on the thread's stack, and set while any request can run
    std::thread thread_;
};

}  // namespace iqm
