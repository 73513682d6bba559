#pragma once

/// The binary archives in which messages, replies and events travel.

#include <locale>
#include <streambuf>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "transport/Payload.hpp"

namespace foundation::msg_svc::exchange {

/// The greeting has settled what an archive's header would.
inline constexpr unsigned kWireFlags = boost::archive::no_header | boost::archive::no_codecvt;

/// A locale that only the calling thread uses. Every archive copies its stream's locale, and copies
/// of one that other threads copy too fight over the counts of its facets: with four threads at it,
/// making an archive took six times as long. The bytes of a binary archive do not depend on it.
KXUTIL_EXPORT const std::locale& localeOfThisThread();

/// Writes `leading`, then `object` as its dynamic class.
template <class Base, class... Leading>
void writeObject(std::streambuf& out, const Base* object, const Leading&... leading) {
    out.pubimbue(localeOfThisThread());
    boost::archive::binary_oarchive archive(out, kWireFlags);
    (archive << ... << leading) << object;
}

/// Reads a `Message` and its queue's name, a `Reply` or a `BaseEvent`. If it throws, it has freed
/// what it had read.
template <class Base, class... Leading>
KXUTIL_EXPORT boost::shared_ptr<const Base> readObject(transport::Payload payload,
                                                       Leading&... leading);

}  // namespace foundation::msg_svc::exchange
