#pragma once

/// What the tests ask of their second process, which lends a value of a context of its own to a
/// holder in the test's process, and serves the releases of its uses.

#include <cstdint>
#include <vector>

#include "foundation/msg_svc/exchange/Message.hpp"
#include "kxutil/core/ContextIDs.hpp"

namespace lender {

/// The context that holds what is lent.
inline constexpr kxutil::contextmgr::QvmID kHolder{77};

struct Errand : foundation::msg_svc::exchange::Message {
    enum Verb {
        Lend,  ///< answers with the byte forms of `count` references to the value
        Drop,  ///< drops the lender's own reference to the value
        Tell,  ///< answers with the uses of the lender's references and whether the value is gone
    };

    Errand() = default;
    explicit Errand(Verb what, std::uint64_t times = 0) : verb(what), count(times) {}

    foundation::msg_svc::exchange::ReplyPtr deliver(
        const foundation::msg_svc::exchange::Routing& routing) const override;

    Verb verb = Tell;
    std::uint64_t count = 0;

private:
    KXUTIL_ARCHIVE_FORM()
};

struct News : foundation::msg_svc::exchange::Reply {
    std::vector<std::vector<unsigned char>> lent;
    std::uint64_t uses = 0;
    int destroyed = 0;

private:
    KXUTIL_ARCHIVE_FORM()
};

/// Makes the value, with a reference of the lender's own, in the context `owner`.
void makeValue(const kxutil::contextmgr::QvmID& owner);

}  // namespace lender

KXUTIL_ARCHIVE_KEY(lender::Errand)
KXUTIL_ARCHIVE_KEY(lender::News)
