#include "kxutil/feval/FEvalOutputs.hpp"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <boost/variant/get.hpp>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/core/util/ScopeGuard.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/cmddistributor/LockBFLHelper.hpp"
#include "kxutil/core/ZtArrayBytes.hpp"

namespace cmddistributor::detail {

namespace exchange = foundation::msg_svc::exchange;

namespace {

/// What waits for the big lock to be destroyed. One service thread at a time waits for all of it.
class Backlog {
public:
    static Backlog& instance() {
        static foundation::core::util::Immortal<Backlog> backlog;
        return *backlog;
    }

    /// True when nobody has been sent to `clear` the backlog yet.
    bool add(std::shared_ptr<const void> object) {
        const std::lock_guard lock(mutex_);
        objects_.push_back(std::move(object));
        return objects_.size() == 1;
    }

    void clear() {
        const std::lock_guard bigLock(*kxutil::qvm::getBFL());
        std::vector<std::shared_ptr<const void>> taken;  // destroyed outside mutex_
        const std::lock_guard lock(mutex_);
        taken.swap(objects_);
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<const void>> objects_;
};

/// Never leaves the process.
class ClearBacklogMessage final : public exchange::Message {
public:
    exchange::ReplyPtr deliver(const exchange::Routing& /*routing*/) const override {
        Backlog::instance().clear();
        return exchange::Reply::defaultReply();
    }
};

FEvalResult::Results takeResults(IIPResult& result) {
    auto* const callResult = dynamic_cast<FEvalResult*>(&result);
    if (callResult == nullptr) {
        return FEvalResult::ResultsAlreadyMoved();
    }
    return callResult->takeResults();
}

/// Serialized outputs may name references, each of which holds a use that only the rebuilt array
/// can give back. So even outputs that nobody wants are rebuilt, just to be destroyed.
void drop(FEvalResult::Results results) noexcept {
    if (auto* const bytes = boost::get<SerializedArrays>(&results); bytes && !bytes->empty()) {
        const auto rebuildAndDestroy = [](const SerializedArrays* unwanted) {
            const std::unique_ptr<const SerializedArrays> owner(unwanted);
            try {
                std::vector<ztArray_tag*> arrays = deserializeZtArrays(*unwanted);
                nullSafeZtVecDestroy(arrays);
            } catch (const std::exception&) {
                // What cannot be rebuilt has nothing to give back.
            }
        };
        dropUnderBFL({new SerializedArrays(std::move(*bytes)), rebuildAndDestroy});
    }
}

[[noreturn]] void throwMissingOutputs(const std::string& kind) {
    throw RuntimeException(kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR,
                           "The result of the function call holds no " + kind + " arrays.");
}

/// Rebuilds outputs that came as bytes or as data arrays.
MatrixArrays rebuild(FEvalResult::Results& results) {
    const kxutil::cmddistributor::LockBFLHelper lock;
    std::vector<ztArray_tag*> arrays;
    const foundation::core::util::scope_guard destroyRest([&] { nullSafeZtVecDestroy(arrays); });
    if (auto* const bytes = boost::get<SerializedArrays>(&results)) {
        arrays = deserializeZtArrays(std::exchange(*bytes, {}));  // never twice, even if this fails
    } else {
        auto& list = boost::get<DataArraysPtr>(results);
        for (const auto& dataArray : FEvalOutputAdapter<DataArrays>()(std::move(list))) {
            arrays.emplace_back() = dataArray.toMatrix().release();
        }
    }
    return FEvalOutputAdapter<MatrixArrays>()(arrays);
}

}  // namespace

void dropUnderBFL(std::shared_ptr<const void> object) noexcept {
    if (const std::unique_lock lock(*kxutil::qvm::getBFL(), std::try_to_lock); lock) {
        object.reset();
        return;
    }
    try {
        if (Backlog::instance().add(std::move(object))) {
            const auto own = exchange::ExchangeApi::instance();
            own->submit(boost::make_shared<ClearBacklogMessage>(),
                        {own->getExchangeName(), exchange::Address::SpecializedQueues::unordered()},
                        0);
        }
    } catch (const std::exception&) {
        Backlog::instance().clear();  // without an exchange, nobody is reading replies
    }
}

void dropOutputs(IIPResult& result) {
    drop(takeResults(result));
}

DataArraysPtr takeDataOutputs(IIPResult& result) {
    FEvalResult::Results results = takeResults(result);
    if (auto* const list = boost::get<DataArraysPtr>(&results)) {
        return std::move(*list);
    }
    drop(std::move(results));
    throwMissingOutputs("data");
}

struct PendingMatrixOutputs::Payload {
    FEvalResult::Results results;

    /// The list that an interpreter of this process has made, or null.
    MatrixArrays* ready() {
        return boost::any_cast<MatrixArrays>(boost::get<boost::any>(&results));
    }
};

void PendingMatrixOutputs::Drop::operator()(Payload* payload) const noexcept {
    const std::unique_ptr<Payload> owner(payload);
    drop(std::move(payload->results));
}

PendingMatrixOutputs::PendingMatrixOutputs(IIPResult& result)
    : payload_(new Payload{takeResults(result)}) {
    if (payload_->ready() == nullptr && !boost::get<SerializedArrays>(&payload_->results) &&
        !boost::get<DataArraysPtr>(&payload_->results)) {
        throwMissingOutputs("matrix");
    }
}

MatrixArrays PendingMatrixOutputs::take() {
    const auto payload = std::move(payload_);
    if (!payload) {
        throw std::logic_error("The outputs of the function call have been taken already.");
    }
    MatrixArrays* const ready = payload->ready();
    return ready != nullptr ? std::move(*ready) : rebuild(payload->results);
}

}  // namespace cmddistributor::detail
