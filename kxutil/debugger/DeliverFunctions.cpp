#include "kxutil/debugger/DeliverFunctions.hpp"

namespace kxutil::utils {

DeliverFunctions::~DeliverFunctions() = default;

}  // namespace kxutil::utils
