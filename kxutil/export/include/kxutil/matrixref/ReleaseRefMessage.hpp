#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/ActorMessage.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace kxutil::matrixref {

class ReleaseRefMessage;

/// What a process that lends out values serves under `serviceName`, so that it learns when they are
/// no longer wanted. Its handler, which runs on a service thread, passes the message's tag to
/// `detail::refReleaseServiceTag`.
class KXUTIL_EXPORT MatrixRefServiceAPI {
public:
    static const std::string serviceName;

    virtual ~MatrixRefServiceAPI();

    virtual foundation::msg_svc::exchange::ReplyPtr handleReleaseRef(
        const ReleaseRefMessage& message) = 0;

protected:
    MatrixRefServiceAPI() = default;
    MatrixRefServiceAPI(const MatrixRefServiceAPI&) = default;
    MatrixRefServiceAPI& operator=(const MatrixRefServiceAPI&) = default;
};

/// Tells the process that keeps a value that the sender has dropped its last reference to it.
class KXUTIL_EXPORT ReleaseRefMessage
    : public foundation::msg_svc::exchange::ActorMessage<ReleaseRefMessage, MatrixRefServiceAPI> {
public:
    explicit ReleaseRefMessage(const std::uint64_t& tag) : tag_(tag) {}

    /// The tag under which the receiver knows the value.
    std::uint64_t serverTag() const { return tag_; }

    foundation::msg_svc::exchange::ReplyPtr deliverToActor(
        const boost::shared_ptr<MatrixRefServiceAPI>& actor,
        const foundation::msg_svc::exchange::Routing& routing) const override;

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    ReleaseRefMessage() = default;

    KXUTIL_ARCHIVE_FORM()

    std::uint64_t tag_ = 0;
};

}  // namespace kxutil::matrixref

KXUTIL_ARCHIVE_VERSION(kxutil::matrixref::ReleaseRefMessage, 1)
KXUTIL_ARCHIVE_KEY(kxutil::matrixref::ReleaseRefMessage)
