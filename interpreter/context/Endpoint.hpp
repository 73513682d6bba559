#pragma once

/// The process's IQM endpoint: it answers the library's messages by finding the context that they
/// are meant for, and serves the release of references. Any thread may call.

#include <memory>

#include "context/Worker.hpp"

namespace iqm::endpoint {

/// The first call installs the endpoint. Throws `std::invalid_argument` for an id that is taken.
void add(const std::shared_ptr<Worker>& worker);

void remove(const Worker& worker);

}  // namespace iqm::endpoint
