#include "iqm/Context.hpp"

#include <stdexcept>
#include <utility>

#include "context/Endpoint.hpp"
#include "context/Worker.hpp"

namespace iqm {

using namespace kxutil::contextmgr;

Context::Context(ContextOptions options) : worker_(std::make_shared<Worker>(std::move(options))) {
    if (getQcrID() < BlessedQcrID || getQvmID() == UndefinedQvmID) {
        throw std::invalid_argument("a context needs a context id and an instance id");
    }
    endpoint::add(worker_);
    try {
        worker_->start();
    } catch (...) {
        worker_->stop();
        endpoint::remove(*worker_);
        throw;
    }
}

Context::~Context() {
    worker_->stop();
    endpoint::remove(*worker_);
}

QcrID Context::getQcrID() const {
    return worker_->qcrID();
}

QvmID Context::getQvmID() const {
    return worker_->qvmID();
}

}  // namespace iqm
