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

/// A named locale has facets of its own; the classic one, which the name "C" gives, is shared.
class OwnLocale {
public:
    static const std::locale& get() {
        if (isGone) {
            return std::locale::classic();  // an archive made by a thread's last destructors
        }
        thread_local const OwnLocale own;
        return own.locale_;
    }

    OwnLocale(const OwnLocale&) = delete;
    OwnLocale& operator=(const OwnLocale&) = delete;

private:
    OwnLocale() = default;
    ~OwnLocale() { isGone = true; }

    static std::locale make() {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }

    static constinit thread_local bool isGone;
    const std::locale locale_ = make();
};

constinit thread_local bool OwnLocale::isGone = false;

}  // namespace

const std::locale& localeOfThisThread() {
    return OwnLocale::get();
}

template <class Base, class... Leading>
boost::shared_ptr<const Base> readObject(transport::Payload payload, Leading&... leading) {
    Source<Base> in(std::move(payload));
    in.pubimbue(localeOfThisThread());
    boost::archive::binary_iarchive archive(in, kWireFlags);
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
