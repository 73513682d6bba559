#include "context/Execution.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "context/Loans.hpp"
#include "fl/i18n/Text.hpp"
#include "foundation/core/util/ScopeGuard.hpp"
#include "kxutil/cmddistributor/PackagedTaskResult.hpp"
#include "kxutil/core/ContextRegistry.hpp"
#include "kxutil/feval/FEvalIIP.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "kxutil/requests/EvalIIP.hpp"
#include "kxutil/requests/PackagedTaskIIP.hpp"

namespace iqm {
namespace {

using namespace cmddistributor;
using foundation::korvandata::Array;
using kxutil::cmddistributor::EXECUTION_FAILED;
using kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR;
using matrix::ArrayPtr;

ResultPtr evaluate(const Request& request, const EvalIIP& unit, Evaluator& evaluator) {
    evaluator.evaluate(unit.getCommand(), unit.getExternalWorkspace().get());
    return std::make_unique<IIPResult>(request.id, kxutil::cmddistributor::EXECUTION_SUCCEEDED);
}

Evaluator::Function functionOf(const FEvalIIP& unit) {
    if (const auto* const handle =
            boost::get<std::shared_ptr<Array>>(&unit.getFunctionNameOrHandle())) {
        return *handle ? (*handle)->view() : nullptr;
    }
    return unit.getFunctionName();
}

std::vector<ArrayPtr> argumentsOf(const FEvalIIP& unit) {
    std::vector<ArrayPtr> arguments;
    const FEvalIIP::Arguments given = unit.getInputArguments();
    if (const auto* const owned = boost::get<std::vector<const ztArray_tag*>>(&given)) {
        for (const ztArray_tag* const array : *owned) {
            ArrayPtr argument(const_cast<ztArray_tag*>(array));
            arguments.push_back(kxutil::matrixref::refReleaseLocalRef(argument));
        }
        return arguments;
    }
    for (const Array& array : *boost::get<kxutil::cmddistributor::EDIDataWrapper>(given).arrays) {
        if (array.view() == nullptr) {
            throw RuntimeException(EXECUTION_INTERNAL_ERROR,
                                   "Error: At least one input argument is larger than 2 GB.");
        }
        arguments.push_back(array.toMatrix());
    }
    return arguments;
}

ResultPtr returnDataArrays(const Request& request, const FEvalIIP& unit,
                           std::vector<ArrayPtr> outputs) {
    DataArrays arrays;
    for (ArrayPtr& output : outputs) {
        if (request.isRemote && ztDoesArrayContainObjects(output.get())) {
            throw RuntimeException(EXECUTION_FAILED,
                                   "a function or an object can leave its process only as a "
                                   "reference: ask for the outputs as matrix arrays");
        }
        arrays.push_back(Array::fromMatrix(std::move(output)));
    }
    return unit.createResult(request.id, std::move(arrays));
}

ResultPtr returnMatrixArrays(const Request& request, const FEvalIIP& unit,
                             std::vector<ArrayPtr> outputs) {
    std::vector<ztArray_tag*> owned(outputs.size());
    const foundation::core::util::scope_guard destroyWhatIsLeft(
        [&owned] { std::ranges::for_each(owned, matrix::destroyArray); });
    std::ranges::transform(outputs, owned.begin(),
                           [](ArrayPtr& output) { return output.release(); });
    ResultPtr result = unit.createResult(request.id, owned);
    if (request.isRemote) {
        for (const ztArray_tag* const converted : owned) {
            loans::note(request.callersExchange(), converted);
        }
        if (request.isCallerLost) {
            loans::releaseAllOf(request.callersExchange());
        }
    }
    return result;
}

ResultPtr call(const Request& request, const FEvalIIP& unit, Evaluator& evaluator) {
    std::vector<ArrayPtr> outputs =
        evaluator.call(functionOf(unit), argumentsOf(unit), unit.getNlhs());
    if (unit.isOutputConvertedFromEDI()) {
        return returnDataArrays(request, unit, std::move(outputs));
    }
    // The server that the call names will own the references, and only this one could destroy them.
    const auto server = kxutil::contextmgr::ContextRegistry::getQvmID();
    if (request.isRemote && unit.getQvmID() != server &&
        std::ranges::any_of(outputs, ztDoesArrayContainObjects, &ArrayPtr::get)) {
        throw RuntimeException(EXECUTION_FAILED,
                               "an output needs a reference, so the call must name instance " +
                                   std::to_string(server.value) + " as its server");
    }
    return returnMatrixArrays(request, unit, std::move(outputs));
}

std::u16string printableText(const RuntimeException& error) {
    std::u16string text = error.GetUnicodeMessageTxt() + u'\n';
    for (const StackFrame& frame : error.getStackFrames()) {
        const auto line = static_cast<long long>(frame.line);
        text += fl::i18n::to_ustring("    in " + frame.name + " (") + frame.file +
                fl::i18n::to_ustring(':' + std::to_string(line) + ")\n");
    }
    return text;
}

}  // namespace

ResultPtr execute(const Request& request, Evaluator& evaluator) {
    const IIP& unit = *request.unit;
    switch (request.kind) {
        case Request::Kind::Evaluation:
            return evaluate(request, static_cast<const EvalIIP&>(unit), evaluator);
        case Request::Kind::Call:
            return call(request, static_cast<const FEvalIIP&>(unit), evaluator);
        case Request::Kind::Task:
            return std::make_unique<PackagedTaskResult>(
                request.id, static_cast<const PackagedTaskIIP&>(unit).getFunction()());
        case Request::Kind::Unknown: break;
    }
    throw RuntimeException(EXECUTION_INTERNAL_ERROR,
                           "cannot run a request of the type '" + unit.getPluginType() + "'");
}

RuntimeException currentError() {
    try {
        throw;
    } catch (const RuntimeException& error) {
        return error;
    } catch (const foundation::core::except::IUserException& error) {
        return RuntimeException(EXECUTION_FAILED, error.GetUnicodeMessageTxt(), error.GetID());
    } catch (const std::exception& error) {
        return RuntimeException(EXECUTION_FAILED, error.what());
    } catch (...) {
        return RuntimeException(EXECUTION_FAILED, "unknown exception");
    }
}

void showToUser(const Request& request, const RuntimeException& error) {
    if (request.unit->getPluginType() == EvalIIP::kUserEval) {
        request.events.publish<kxutil::io::PrintableErrorEvent>(request.id, error,
                                                                printableText(error));
    }
}

}  // namespace iqm
