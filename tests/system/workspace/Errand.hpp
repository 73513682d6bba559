#pragma once

/// What the tests ask of their second process, which can play either side.

#include <string>

#include "foundation/msg_svc/exchange/Message.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"

namespace peer {

using HolderPtr = boost::shared_ptr<kxutil::workspace::WorkspaceHolder>;

/// The peer's workspace throws when this variable is set or cleared.
inline constexpr const char* kConstant = "constant";

/// The peer is killed while its workspace reads this variable.
inline constexpr const char* kFatal = "fatal";

/// The peer's workspace says "serving" and the name when it begins to read one of these, or to set
/// it. It goes on for `kSlow` once it is released or the peer's input has ended, and for `kStuck`
/// never.
inline constexpr const char* kSlow = "slow";
inline constexpr const char* kStuck = "stuck";

/// Lets the workspace go on for `kSlow`. The peer calls it when its input ends.
void releaseSlow();

struct Errand : foundation::msg_svc::exchange::Message {
    enum Verb {
        // As the owner of a workspace:
        Lend,     ///< answers with its holder, prepared for the sender
        Put,      ///< sets `name` to `value`, behind the holder's back
        Peek,     ///< answers with the value of `name`
        Delete,   ///< announces the workspace's deletion
        Release,  ///< lets the workspace go on for `kSlow`
        // As a server:
        Read,   ///< receives `holder`, and answers with the value of `name`
        Holds,  ///< answers whether the id of `holder` is registered
    };

    Errand() = default;
    explicit Errand(Verb what, std::string variable = {}, foundation::korvandata::Array data = {},
                    HolderPtr lent = {})
        : verb(what), name(std::move(variable)), value(std::move(data)), holder(std::move(lent)) {}

    foundation::msg_svc::exchange::ReplyPtr deliver(
        const foundation::msg_svc::exchange::Routing& routing) const override;

    Verb verb = Peek;
    std::string name;
    foundation::korvandata::Array value;
    HolderPtr holder;

private:
    KXUTIL_ARCHIVE_FORM()
};

struct Outcome : foundation::msg_svc::exchange::Reply {
    foundation::korvandata::Array value;
    HolderPtr holder;

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace peer

KXUTIL_ARCHIVE_KEY(peer::Errand)
KXUTIL_ARCHIVE_KEY(peer::Outcome)
