#pragma once

/// The process's registry of services: objects that one component offers under an interface, for
/// others to find without linking to it.
///
///     auto registration = context.RegisterService<Greeter>(greeter, {{"language", "en"}});
///     for (const auto& reference : context.GetServiceReferences<Greeter>("(language=en)")) {
///         context.GetService(reference)->greet();
///     }
///
/// The registry shares the ownership of a service until it is unregistered. Any thread may call.

#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "cppmicroservices/LDAPFilter.hpp"
#include "foundation/Export.hpp"

namespace cppmicroservices {

namespace detail {

struct Service;
using ServiceHandle = std::weak_ptr<const Service>;

KXUTIL_EXPORT std::shared_ptr<void> objectOf(const ServiceHandle& service);
KXUTIL_EXPORT void unregister(const ServiceHandle& service);

}  // namespace detail

/// Names a registered service without keeping it alive.
template <class Interface>
class ServiceReference {
    friend class BundleContext;
    explicit ServiceReference(detail::ServiceHandle service) : service_(std::move(service)) {}

    detail::ServiceHandle service_;
};

/// Gives the object of one service.
template <class Interface>
class ServiceObjects {
public:
    /// Null once the service has been unregistered.
    std::shared_ptr<Interface> GetService() const {
        return std::static_pointer_cast<Interface>(detail::objectOf(service_));
    }

private:
    friend class BundleContext;
    explicit ServiceObjects(detail::ServiceHandle service) : service_(std::move(service)) {}

    detail::ServiceHandle service_;
};

/// The means to withdraw a service. Dropping it leaves the service registered.
template <class Interface>
class ServiceRegistration {
public:
    ServiceRegistration() = default;

    void Unregister() { detail::unregister(service_); }

private:
    friend class BundleContext;
    explicit ServiceRegistration(detail::ServiceHandle service) : service_(std::move(service)) {}

    detail::ServiceHandle service_;
};

/// The view that one bundle, or the framework itself, has of the registry.
class KXUTIL_EXPORT BundleContext {
public:
    /// Throws `std::invalid_argument` for a null `service`.
    template <class Interface>
    ServiceRegistration<Interface> RegisterService(std::shared_ptr<Interface> service,
                                                   ServiceProperties properties = {}) const {
        return ServiceRegistration<Interface>(
            add(typeid(Interface), std::move(service), std::move(properties)));
    }

    /// The services that match the `LDAPFilter` text `filter`, oldest first. While nothing at all
    /// is registered, an unfiltered lookup takes no lock and allocates nothing.
    template <class Interface>
    std::vector<ServiceReference<Interface>> GetServiceReferences(
        const std::string& filter = {}) const {
        std::vector<ServiceReference<Interface>> references;
        for (detail::ServiceHandle& service : find(typeid(Interface), filter)) {
            references.push_back(ServiceReference<Interface>(std::move(service)));
        }
        return references;
    }

    template <class Interface>
    ServiceObjects<Interface> GetServiceObjects(
        const ServiceReference<Interface>& reference) const {
        return ServiceObjects<Interface>(reference.service_);
    }

    /// Null once the service has been unregistered.
    template <class Interface>
    std::shared_ptr<Interface> GetService(const ServiceReference<Interface>& reference) const {
        return GetServiceObjects(reference).GetService();
    }

private:
    friend class Bundle;
    explicit BundleContext(long bundleId) : bundleId_(bundleId) {}

    detail::ServiceHandle add(std::type_index interface, std::shared_ptr<void> object,
                              ServiceProperties properties) const;
    static std::vector<detail::ServiceHandle> find(std::type_index interface,
                                                   const LDAPFilter& filter);

    long bundleId_;
};

}  // namespace cppmicroservices
