#include "context/Worker.hpp"

#include <pthread.h>

#include <optional>
#include <string>
#include <utility>

#include "context/Engine.hpp"
#include "foundation/cppmicroservices/Framework.hpp"
#include "foundation/usm/Context.hpp"
#include "kxutil/core/ContextRegistry.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"

namespace iqm {
namespace {

using foundation::msg_svc::threadutil::qcr_mutex;
using foundation::msg_svc::threadutil::ReleaseCountedMutexGuard;

thread_local Worker* threadsWorker = nullptr;

}  // namespace

Worker* Worker::current() {
    return threadsWorker;
}

Worker::Worker(ContextOptions options)
    : options_(std::move(options)), inbox_([this] { engine_->requestCheckpoint(); }) {}

void Worker::start() {
    std::promise<void> started;
    std::future<void> outcome = started.get_future();
    thread_ = std::thread(&Worker::live, shared_from_this(), std::move(started));
    const ReleaseCountedMutexGuard release(*qcr_mutex);
    outcome.get();
}

void Worker::stop() {
    inbox_.close();
    if (current() == this) {
        thread_.detach();
    } else if (thread_.joinable()) {
        const ReleaseCountedMutexGuard release(*qcr_mutex);
        thread_.join();
    }
}

void Worker::runNow(const IDType& id) {
    engine_->runNow(id);
}

void Worker::live(std::promise<void> started) {
    pthread_setname_np(pthread_self(), "kx-interpreter");
    foundation::usm::Context instance;
    const foundation::usm::ScopedActivation activation(instance);
    const biglock::Turn turn;

    std::optional<Engine> engine;
    try {
        kxutil::contextmgr::ContextRegistry::setIDs(qcrID(), qvmID());
        engine.emplace(options_, inbox_, breakpoints_);
        kxutil::eventmgr::setActiveEventMgr(kxutil::eventmgr::createLocalEventMgr(qvmID()));
    } catch (...) {
        started.set_exception(std::current_exception());
        return;
    }
    serve(*engine, started);
    kxutil::matrixref::detail::refClearAll(qvmID());
}

void Worker::serve(Engine& engine, std::promise<void>& started) {
    auto debugService = foundation::cppmicroservices::getFramework()
                            ->GetBundleContext()
                            .RegisterService<DebugTarget>(
                                {shared_from_this(), &breakpoints_},
                                {{DebugTarget::kContextProperty, std::to_string(qcrID().value)}});
    engine_ = &engine;
    threadsWorker = this;
    {
        const biglock::Recess recess;
        started.set_value();
        engine.serve();
    }
    threadsWorker = nullptr;
    debugService.Unregister();
}

}  // namespace iqm
