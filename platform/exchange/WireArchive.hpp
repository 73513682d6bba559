#pragma once

/// The binary archives in which messages, replies and events travel.

#include <streambuf>

#include <boost/serialization/string.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/WireArchives.hpp"
#include "transport/Payload.hpp"

namespace foundation::msg_svc::exchange {

/// Writes `leading`, then `object` as its dynamic class. The greeting has settled what an archive's
/// header would.
template <class Base, class... Leading>
void writeObject(std::streambuf& out, const Base* object, const Leading&... leading) {
    serialization::WireOArchive archive(out);
    (archive << ... << leading) << object;
}

/// Reads a `Message` and its queue's name, a `Reply` or a `BaseEvent`. If it throws, it has freed
/// what it had read.
template <class Base, class... Leading>
KXUTIL_EXPORT boost::shared_ptr<const Base> readObject(transport::Payload payload,
                                                       Leading&... leading);

}  // namespace foundation::msg_svc::exchange
