#pragma once

/// What it means to run a request of each kind. For a context's thread, under the big lock.

#include <memory>
#include <string>

#include "iqm/Evaluator.hpp"
#include "kxutil/cmddistributor/IIPResult.hpp"
#include "queue/Request.hpp"

namespace iqm {

using ResultPtr = std::unique_ptr<cmddistributor::IIPResult>;

/// Passes on whatever the evaluator or the task throws.
ResultPtr execute(const Request& request, Evaluator& evaluator);

/// The exception being handled, as the error of a request.
cmddistributor::RuntimeException currentError();

/// Shows the error of an evaluation that the user typed. Does nothing for any other request.
void showToUser(const Request& request, const cmddistributor::RuntimeException& error);

}  // namespace iqm
