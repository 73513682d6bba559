#include "foundation/korvandata/Workspace.hpp"

#include <stdexcept>
#include <utility>

using foundation::korvandata::Array;
using VariableStatus = foundation::korvandata::IVariableInfo::VariableStatus;

namespace korvan::data::detail {

VariableInfoImplData::VariableInfoImplData(const std::vector<const char*>& names,
                                           std::vector<VariableStatus> statuses,
                                           std::vector<Array> values)
    : statuses_(std::move(statuses)), values_(std::move(values)) {
    if (statuses_.size() != names.size() || values_.size() != names.size()) {
        throw std::invalid_argument("Each variable needs one status and one value.");
    }
}

std::size_t VariableInfoImplData::size() const {
    return statuses_.size();
}

VariableStatus VariableInfoImplData::getStatus(std::size_t index) const {
    return statuses_.at(index);
}

Array VariableInfoImplData::getValue(std::size_t index) const {
    return values_.at(index);
}

}  // namespace korvan::data::detail

namespace foundation::korvandata {

IVariableInfo::~IVariableInfo() = default;

detail::DefaultVariableInfoImpl::DefaultVariableInfoImpl(std::vector<const char*> names)
    : names_(std::move(names)),
      statuses_(names_.size(), IVariableInfo::NOT_A_VARIABLE),
      values_(names_.size()) {}

void detail::DefaultVariableInfoImpl::setStatus(std::size_t index, VariableStatus status) {
    statuses_.at(index) = status;
}

void detail::DefaultVariableInfoImpl::setValue(std::size_t index, Array value) {
    values_.at(index) = std::move(value);
}

VariableInfo::VariableInfo(std::shared_ptr<korvan::data::detail::VariableInfoImpl> answer)
    : answer_(std::move(answer)) {
    if (!answer_) {
        throw std::invalid_argument("Variable information cannot be null.");
    }
}

VariableInfo::VariableInfo(const detail::DefaultVariableInfoImpl& collected)
    : VariableInfo(std::make_shared<korvan::data::detail::VariableInfoImplData>(
          collected.getPtrNames(), collected.getStats(), collected.getValues())) {}

std::size_t VariableInfo::size() const {
    return answer_->size();
}

VariableStatus VariableInfo::getStatus(std::size_t index) const {
    return answer_->getStatus(index);
}

Array VariableInfo::getValue(std::size_t index) const {
    return answer_->getValue(index);
}

ICustomWorkspace::~ICustomWorkspace() = default;

VariableInfo ICustomWorkspace::getVariables(std::vector<const char*>& names) const {
    detail::DefaultVariableInfoImpl collected(names);
    for (std::size_t index = 0; index < names.size(); ++index) {
        Array value = getVariable(names[index]);
        if (value.getType() != ArrayType::Unknown) {
            collected.setStatus(index, IVariableInfo::VARIABLE_WITH_VALUE);
            collected.setValue(index, std::move(value));
        }
    }
    return VariableInfo(collected);
}

}  // namespace foundation::korvandata
