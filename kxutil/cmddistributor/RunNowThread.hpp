#pragma once

#include "kxutil/core/ContextIDs.hpp"

namespace cmddistributor {

/// The answer of the function given to `setIsRunNowThreadFuncPtr`; false without one.
bool isRunNowThread(const kxutil::contextmgr::QcrID& context);

}  // namespace cmddistributor
