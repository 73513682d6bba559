/*
 * Defines the one `PrivateExchanges` object that a test program shares.
 */
#include "support/PrivateExchanges.hpp"

namespace support {

const PrivateExchanges privateExchanges;

}  // namespace support
