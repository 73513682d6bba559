#pragma once

/// The binary archives in which messages, replies and events travel.

#include <streambuf>
#include <utility>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/serialization/PartlyRead.hpp"
#include "transport/Payload.hpp"

namespace foundation::msg_svc::exchange {

/// The greeting has settled what an archive's header would.
inline constexpr unsigned kWireFlags = boost::archive::no_header | boost::archive::no_codecvt;

/// Writes `leading`, then `object` as its dynamic class.
template <class Base, class... Leading>
void writeObject(std::streambuf& out, const Base* object, const Leading&... leading) {
    boost::archive::binary_oarchive archive(out, kWireFlags);
    (archive << ... << leading) << object;
}

template <class Base, class... Leading>
boost::shared_ptr<const Base> readObject(transport::Payload payload, Leading&... leading) {
    transport::PayloadReader in(std::move(payload));
    boost::archive::binary_iarchive archive(in, kWireFlags);
    serialization::PartlyRead<Base> partlyRead;
    Base* object = nullptr;
    (archive >> ... >> leading) >> object;
    partlyRead.dismiss();
    return boost::shared_ptr<const Base>(object);
}

}  // namespace foundation::msg_svc::exchange
