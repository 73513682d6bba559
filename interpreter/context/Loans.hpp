#pragma once

/// Which process holds each reference that a call has returned, so that the values are released
/// also when that process ends without a word. Any thread may call.

#include <cstdint>
#include <string>

#include "matrix/Array.hpp"

namespace iqm::loans {

/// Notes the references in `output`, at any depth. Call it under the big lock.
void note(const std::string& exchangeName, const ztArray_tag* output);

void release(std::uint64_t tag);
void releaseAllOf(const std::string& exchangeName);

}  // namespace iqm::loans
