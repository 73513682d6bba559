#pragma once

/// The interface through which a set of named variables is read and written, and the answer to a
/// read of several.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Export.hpp"
#include "foundation/korvandata/Array.hpp"

namespace foundation::korvandata {

/// A status and a value for each name that was asked for, in order. An index past the last name
/// throws `std::out_of_range`.
class KXUTIL_EXPORT IVariableInfo {
public:
    enum VariableStatus : std::int32_t {
        NOT_A_VARIABLE = 0,
        IS_VARIABLE = 1,  ///< it exists, but its value is not given
        VARIABLE_WITH_VALUE = 2,
    };

    virtual ~IVariableInfo();

    virtual std::size_t size() const = 0;
    virtual VariableStatus getStatus(std::size_t index) const = 0;
    virtual Array getValue(std::size_t index) const = 0;
};

}  // namespace foundation::korvandata

namespace korvan::data::detail {

class KXUTIL_EXPORT VariableInfoImpl : public foundation::korvandata::IVariableInfo {};

/// A `VariableInfoImpl` that holds the answer. It keeps nothing of `names` but their number, and
/// throws `std::invalid_argument` unless the three lists are equally long.
class KXUTIL_EXPORT VariableInfoImplData final : public VariableInfoImpl {
public:
    VariableInfoImplData(const std::vector<const char*>& names,
                         std::vector<VariableStatus> statuses,
                         std::vector<foundation::korvandata::Array> values);

    std::size_t size() const override;
    VariableStatus getStatus(std::size_t index) const override;
    foundation::korvandata::Array getValue(std::size_t index) const override;

private:
    std::vector<VariableStatus> statuses_;
    std::vector<foundation::korvandata::Array> values_;
};

}  // namespace korvan::data::detail

namespace foundation::korvandata {

namespace detail {

/// Collects an answer. Every name starts as `NOT_A_VARIABLE`. The names are borrowed.
class KXUTIL_EXPORT DefaultVariableInfoImpl {
public:
    explicit DefaultVariableInfoImpl(std::vector<const char*> names);

    void setStatus(std::size_t index, IVariableInfo::VariableStatus status);
    void setValue(std::size_t index, Array value);

    const std::vector<const char*>& getPtrNames() const { return names_; }
    const std::vector<IVariableInfo::VariableStatus>& getStats() const { return statuses_; }
    const std::vector<Array>& getValues() const { return values_; }

private:
    std::vector<const char*> names_;
    std::vector<IVariableInfo::VariableStatus> statuses_;
    std::vector<Array> values_;
};

}  // namespace detail

/// An immutable answer. Copies share it.
class KXUTIL_EXPORT VariableInfo final : public IVariableInfo {
public:
    /// Throws `std::invalid_argument` for null.
    explicit VariableInfo(std::shared_ptr<korvan::data::detail::VariableInfoImpl> answer);
    explicit VariableInfo(const detail::DefaultVariableInfoImpl& collected);

    std::size_t size() const override;
    VariableStatus getStatus(std::size_t index) const override;
    Array getValue(std::size_t index) const override;

private:
    std::shared_ptr<const korvan::data::detail::VariableInfoImpl> answer_;
};

/// Variables that a caller lends to a request, through a `boost::shared_ptr`. It is called on the
/// interpreter's or the message service's threads, so it guards what the caller also touches.
class KXUTIL_EXPORT ICustomWorkspace {
public:
    virtual ~ICustomWorkspace();

    /// A default-constructed array if `name` is no variable.
    virtual Array getVariable(const char* name) const = 0;

    /// One entry for each name, in order. Unless overridden, it asks `getVariable` for each.
    virtual VariableInfo getVariables(std::vector<const char*>& names) const;

    /// Sets each name to the value of the same index.
    virtual void setVariables(std::vector<const char*> names, std::vector<Array> values) = 0;

    virtual void clearVariable(const char* name) = 0;
    virtual std::vector<std::string> getVariableNames() const = 0;
};

}  // namespace foundation::korvandata
