#pragma once

#include <stdexcept>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::exchange {

/// Why a message got no reply: its peer is unknown or lost, it or its reply could not be written or
/// read, or its delivery in another process threw. The text says which, and names the peer.
class KXUTIL_EXPORT ExchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace foundation::msg_svc::exchange
