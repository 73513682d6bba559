#include "Greeter.hpp"

#include <stdexcept>

#include "cppmicroservices/BundleActivator.hpp"

class Activator : public cppmicroservices::BundleActivator {
    void Start(cppmicroservices::BundleContext context) override {
        context.RegisterService(std::make_shared<Greeter>("from the bundle"));
        if (!context.GetServiceReferences<Obstacle>().empty()) {
            throw std::domain_error("obstructed");
        }
    }
};

CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(Activator)
