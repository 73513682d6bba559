#pragma once

#include "cppmicroservices/BundleContext.hpp"
#include "foundation/Export.hpp"

namespace cppmicroservices {

/// The entry point of a bundle, which is a shared object that exports one such class:
///
///     class Activator : public cppmicroservices::BundleActivator { ... };
///     CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(Activator)
///
/// A started bundle is never stopped, so its activator lives until the process ends.
class KXUTIL_EXPORT BundleActivator {
public:
    virtual ~BundleActivator() = default;

    /// Registers the bundle's services. If it throws, those it has registered are withdrawn.
    virtual void Start(BundleContext context) = 0;
};

}  // namespace cppmicroservices

/// Outside any namespace, once in a bundle.
#define CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(Activator)                                 \
    extern "C" KXUTIL_EXPORT ::cppmicroservices::BundleActivator* createBundleActivator() { \
        return new Activator();                                                             \
    }
