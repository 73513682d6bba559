#include "exchange/WireArchive.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"
#include "foundation/serialization/PartlyRead.hpp"

namespace foundation::msg_svc::exchange {
namespace {

using eventmgr::BaseEvent;
using serialization::PartlyRead;

/// Between the making of an object and its report to `PartlyRead` lie the preambles of its bases.
/// A payload that ends there is continued with zeros, which are a valid preamble, so that the load
/// fails only once the object can be freed.
template <class Base>
class Source final : public std::streambuf {
public:
    explicit Source(transport::Payload payload) noexcept : payload_(std::move(payload)) {}

    bool endedTooSoon() const noexcept { return zeros_ > 0; }

private:
    static constexpr std::streamsize kMaxZeros = 256;

    // Lets a string or a collection that fits be read in one step.
    std::streamsize showmanyc() override {
        return static_cast<std::streamsize>(payload_.remaining());
    }

    // A binary archive reads through this alone.
    std::streamsize xsgetn(char* target, std::streamsize count) override {
        const std::streamsize found = payload_.sgetn(target, count);
        const std::streamsize missing = count - found;
        if (missing == 0 || missing > kMaxZeros - zeros_ ||
            !(PartlyRead<Base>::isAwaited() || PartlyRead<BaseEvent>::isAwaited())) {
            return found;
        }
        std::fill_n(target + found, missing, '\0');
        zeros_ += missing;
        return count;
    }

    transport::PayloadReader payload_;
    std::streamsize zeros_ = 0;
};

}  // namespace

template <class Base, class... Leading>
boost::shared_ptr<const Base> readObject(transport::Payload payload, Leading&... leading) {
    Source<Base> in(std::move(payload));
    serialization::WireIArchive archive(in);
    Base* object = nullptr;
    PartlyRead<Base> partlyRead(object);
    (archive >> ... >> leading) >> object;
    partlyRead.dismiss();
    boost::shared_ptr<const Base> owner(object);
    if (in.endedTooSoon()) {
        serialization::refuse(boost::archive::archive_exception::input_stream_error);
    }
    return owner;
}

template MessagePtr readObject<Message>(transport::Payload, std::string&);
template ReplyPtr readObject<Reply>(transport::Payload);
template eventmgr::EventPtr readObject<BaseEvent>(transport::Payload);

}  // namespace foundation::msg_svc::exchange
