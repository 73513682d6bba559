#include "exchange/WireArchive.hpp"

#include <string>
#include <utility>

#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"

namespace foundation::msg_svc::exchange {
namespace {

/// A payload, which says how many bytes it holds still, so that a string or a collection that fits
/// is read in one step.
class Source final : public std::streambuf {
public:
    explicit Source(transport::Payload payload) noexcept : payload_(std::move(payload)) {}

private:
    std::streamsize showmanyc() override {
        return static_cast<std::streamsize>(payload_.remaining());
    }

    // A binary archive reads through this alone.
    std::streamsize xsgetn(char* target, std::streamsize count) override {
        return payload_.sgetn(target, count);
    }

    transport::PayloadReader payload_;
};

}  // namespace

template <class Base, class... Leading>
boost::shared_ptr<const Base> readObject(transport::Payload payload, Leading&... leading) {
    Source in(std::move(payload));
    serialization::WireIArchive archive(in);
    Base* object = nullptr;
    (archive >> ... >> leading) >> object;
    return boost::shared_ptr<const Base>(object);
}

template MessagePtr readObject<Message>(transport::Payload, std::string&);
template ReplyPtr readObject<Reply>(transport::Payload);
template eventmgr::EventPtr readObject<eventmgr::BaseEvent>(transport::Payload);

}  // namespace foundation::msg_svc::exchange
