#pragma once

#include "cppmicroservices/BundleContext.hpp"

namespace cppmicroservices {

/// A handle of a started plug-in. Bundles stay until the process ends.
class Bundle {
public:
    explicit Bundle(long id) : id_(id) {}

    long GetBundleId() const { return id_; }
    BundleContext GetBundleContext() const { return BundleContext(id_); }

private:
    long id_;
};

/// The bundle that stands for the program itself.
class Framework : public Bundle {
public:
    Framework() : Bundle(0) {}
};

}  // namespace cppmicroservices
