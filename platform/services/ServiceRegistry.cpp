#include "services/ServiceRegistry.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "foundation/core/util/Immortal.hpp"

namespace cppmicroservices {

struct detail::Service {
    std::type_index interface;
    std::shared_ptr<void> object;
    ServiceProperties properties;
    long bundleId;
};

namespace {

using detail::Service;
using detail::ServiceHandle;

class ServiceRegistry {
public:
    static ServiceRegistry& instance() {
        static foundation::core::util::Immortal<ServiceRegistry> registry;
        return *registry;
    }

    void add(std::shared_ptr<const Service> service) {
        const std::lock_guard lock(mutex_);
        services_.push_back(std::move(service));
        empty_ = false;
    }

    template <class Predicate>
    void removeIf(Predicate isWithdrawn) {
        // Destroyed after the lock is released, since a service's destructor may call back.
        std::vector<std::shared_ptr<const Service>> before;
        const std::lock_guard lock(mutex_);
        before = services_;
        std::erase_if(services_, [&](const auto& service) { return isWithdrawn(*service); });
        empty_ = services_.empty();
    }

    std::vector<ServiceHandle> find(std::type_index interface, const LDAPFilter& filter) {
        std::vector<ServiceHandle> found;
        if (!empty_) {
            const std::lock_guard lock(mutex_);
            for (const auto& service : services_) {
                if (service->interface == interface && filter.Match(service->properties)) {
                    found.emplace_back(service);
                }
            }
        }
        return found;
    }

private:
    std::atomic<bool> empty_ = true;

    std::mutex mutex_;
    std::vector<std::shared_ptr<const Service>> services_;  // oldest first
};

}  // namespace

std::shared_ptr<void> detail::objectOf(const ServiceHandle& service) {
    const auto registered = service.lock();
    return registered ? registered->object : nullptr;
}

void detail::unregister(const ServiceHandle& service) {
    const auto registered = service.lock();
    ServiceRegistry::instance().removeIf(
        [&](const Service& candidate) { return &candidate == registered.get(); });
}

void detail::unregisterServicesOf(long bundleId) {
    ServiceRegistry::instance().removeIf(
        [&](const Service& candidate) { return candidate.bundleId == bundleId; });
}

ServiceHandle BundleContext::add(std::type_index interface, std::shared_ptr<void> object,
                                 ServiceProperties properties) const {
    if (!object) {
        throw std::invalid_argument("a service cannot be null");
    }
    const auto service = std::make_shared<const Service>(
        Service{interface, std::move(object), std::move(properties), bundleId_});
    ServiceRegistry::instance().add(service);
    return service;
}

std::vector<ServiceHandle> BundleContext::find(std::type_index interface,
                                               const LDAPFilter& filter) {
    return ServiceRegistry::instance().find(interface, filter);
}

}  // namespace cppmicroservices
