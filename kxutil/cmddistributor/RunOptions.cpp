#include "kxutil/cmddistributor/RunOptions.hpp"

#include <algorithm>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/core/util/Immortal.hpp"
#include "kxutil/io/PrintableErrorEvent.hpp"

namespace cmddistributor {
namespace {

class SinkWithTraits final : public kxutil::io::KXSink {
public:
    SinkWithTraits(const UnicodeBufferPtr& buffer, const kxutil::io::SinkTraits& traits)
        : KXSink(buffer), traits_(traits) {}

    KXUTIL_SINK_TRAITS_FROM(traits_)

private:
    kxutil::io::SinkTraits traits_;
};

}  // namespace

RunOptions::RunOptions(DequeueMode mode, OptionalName queueName)
    : dequeueMode_(mode), queueName_(std::move(queueName)) {}

RunOptions::RunOptions(const kxutil::io::StreamTypeEnum& type, SinkPtr sink) {
    if (type == kxutil::io::OUTPUT) {
        outSink_ = std::move(sink);
    } else if (type == kxutil::io::ERROR) {
        errSink_ = std::move(sink);
    }
}

RunOptions::RunOptions(SinkPtr out, SinkPtr err)
    : outSink_(std::move(out)), errSink_(std::move(err)) {}

RunOptions::RunOptions(SinkPtr out, SinkPtr err, DequeueMode mode, OptionalName queueName)
    : outSink_(std::move(out)),
      errSink_(std::move(err)),
      dequeueMode_(mode),
      queueName_(std::move(queueName)) {}

RunOptions::RunOptions(const kxutil::io::StreamTypeEnum& type, BufferPtr buffer, SinkTraits traits)
    : RunOptions(type, createSink(std::move(buffer), traits)) {}

RunOptions::RunOptions(BufferPtr out, BufferPtr err, SinkTraits outTraits, SinkTraits errTraits)
    : RunOptions(createSink(std::move(out), outTraits), createSink(std::move(err), errTraits)) {}

RunOptions::RunOptions(BufferPtr out, BufferPtr err, DequeueMode mode, SinkTraits outTraits,
                       SinkTraits errTraits)
    : RunOptions(std::move(out), std::move(err), mode, boost::none, outTraits, errTraits) {}

RunOptions::RunOptions(BufferPtr out, BufferPtr err, DequeueMode mode, OptionalName queueName,
                       SinkTraits outTraits, SinkTraits errTraits)
    : RunOptions(createSink(std::move(out), outTraits), createSink(std::move(err), errTraits), mode,
                 std::move(queueName)) {}

RunOptions::SinkPtr RunOptions::createSink(BufferPtr buffer, SinkTraits traits) {
    if (buffer == nullptr) {
        return nullptr;
    }
    return boost::make_shared<SinkWithTraits>(buffer, traits);
}

RunOptions::SinkTraits RunOptions::getDefaultSinkTraits() {
    return {SinkTraits::USE_DIARY, SinkTraits::USE_LOGGING};
}

const std::unordered_set<std::u16string>& RunOptions::getDefaultCallbackEventTypes() {
    using TypeNames = std::unordered_set<std::u16string>;
    static foundation::core::util::Immortal<TypeNames> types(
        TypeNames{kxutil::io::PrintableErrorEvent::Traits::getTypeName()});
    return *types;
}

void RunOptions::processSubscriptions(
    const std::function<void(const std::u16string&, const EventCallback&)>& subscribe) const {
    const EventCallback ignore = [](const auto& /*event*/) {};
    for (const auto& [typeName, callback] : eventCallbacks) {
        subscribe(typeName, callback ? callback : ignore);
    }
}

void RunOptions::removeDefaultCallbacks() {
    for (const std::u16string& typeName : getDefaultCallbackEventTypes()) {
        eventCallbacks[typeName] = nullptr;
    }
}

void RunOptions::setOutStream(BufferPtr buffer, SinkTraits traits) {
    outSink_ = createSink(std::move(buffer), traits);
}

void RunOptions::setErrStream(BufferPtr buffer, SinkTraits traits) {
    errSink_ = createSink(std::move(buffer), traits);
}

void RunOptions::runAtPrewarm() {
    queueName_.emplace(u"Korvan.Internal.ServerOnly.PreWarmWork");
}

void RunOptions::addGroupName(const std::string& name) {
    groupNames_.push_back(name);
    std::sort(groupNames_.begin(), groupNames_.end());
    groupNames_.erase(std::unique(groupNames_.begin(), groupNames_.end()), groupNames_.end());
}

void RunOptions::setCoalescer(std::u16string name, std::shared_ptr<CoalesceableData> data) {
    coalescerName_ = std::move(name);
    coalesceableData_ = std::move(data);
}

}  // namespace cmddistributor
