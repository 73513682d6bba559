#pragma once

#include <string>
#include <utility>
#include <vector>

namespace resource_core {

/// Names a text of the message catalogue, and carries what goes into its holes.
class BaseMsgID {
public:
    /// `catalog` is a name such as "KORVAN:services". The arguments fill "{0}" to "{9}".
    BaseMsgID(std::string catalog, std::string key, std::vector<std::u16string> arguments = {})
        : arguments_(std::move(arguments)), catalog_(std::move(catalog)), key_(std::move(key)) {}

    const std::string& getCatalog() const noexcept { return catalog_; }
    const std::string& getKey() const noexcept { return key_; }
    const std::vector<std::u16string>& getArguments() const noexcept { return arguments_; }

    /// "catalog:key".
    std::string getID() const { return catalog_ + ':' + key_; }

private:
    std::vector<std::u16string> arguments_;
    std::string catalog_;
    std::string key_;
};

}  // namespace resource_core
