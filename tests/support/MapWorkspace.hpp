#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/korvandata/Workspace.hpp"

namespace support {

/// A workspace that keeps its variables in a map. Any thread may call anything. Derive from it to
/// make an operation block or throw.
///
///     const auto workspace = boost::make_shared<MapWorkspace>();
///     workspace->set("x", 2.5);
class MapWorkspace : public foundation::korvandata::ICustomWorkspace {
public:
    using Array = foundation::korvandata::Array;

    void set(const std::string& name, Array value) {
        const std::lock_guard lock(mutex_);
        variables_[name] = std::move(value);
    }

    Array getVariable(const char* name) const override {
        const std::lock_guard lock(mutex_);
        const auto found = variables_.find(name);
        return found == variables_.end() ? Array() : found->second;
    }

    void setVariables(std::vector<const char*> names, std::vector<Array> values) override {
        for (std::size_t index = 0; index < names.size(); ++index) {
            set(names[index], std::move(values.at(index)));
        }
    }

    void clearVariable(const char* name) override {
        const std::lock_guard lock(mutex_);
        variables_.erase(name);
    }

    /// In sorted order.
    std::vector<std::string> getVariableNames() const override {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> names;
        names.reserve(variables_.size());
        for (const auto& [name, value] : variables_) {
            names.push_back(name);
        }
        return names;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Array> variables_;
};

}  // namespace support
