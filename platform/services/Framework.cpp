#include "foundation/cppmicroservices/Framework.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "cppmicroservices/BundleActivator.hpp"
#include "fl/filesystem/Path.hpp"
#include "fl/i18n/Text.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/core/util/ScopeGuard.hpp"
#include "services/ServiceRegistry.hpp"

namespace foundation::cppmicroservices {
namespace {

using ::cppmicroservices::Bundle;
using ::cppmicroservices::BundleActivator;
using ::cppmicroservices::Framework;

/// The function that CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR defines.
using ActivatorFactory = BundleActivator* (*)();
constexpr const char* kActivatorFactory = "createBundleActivator";

/// The file is never unloaded: its services, and what it throws, have their code in it.
ActivatorFactory load(const std::filesystem::path& file) {
    void* const library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* const factory = library != nullptr ? ::dlsym(library, kActivatorFactory) : nullptr;
    if (factory == nullptr) {
        const char* const reason = ::dlerror();
        throw std::runtime_error("cannot load the bundle " + file.native() + ": " +
                                 (reason != nullptr ? reason : "it has no activator"));
    }
    return reinterpret_cast<ActivatorFactory>(factory);
}

class StartedBundles {
public:
    /// The activator runs under the lock, so that nobody is handed a bundle that is half started.
    Bundle startOnce(ActivatorFactory makeActivator) {
        const std::lock_guard lock(mutex_);
        if (const auto known = started_.find(makeActivator); known != started_.end()) {
            return known->second.bundle;
        }
        const Bundle bundle(++lastId_);
        std::unique_ptr<BundleActivator> activator(makeActivator());
        core::util::scope_guard withdrawServices(
            [bundle] { ::cppmicroservices::detail::unregisterServicesOf(bundle.GetBundleId()); });
        activator->Start(bundle.GetBundleContext());
        started_.emplace(makeActivator, Started{bundle, std::move(activator)});
        withdrawServices.dismiss();
        return bundle;
    }

private:
    struct Started {
        Bundle bundle;
        std::unique_ptr<BundleActivator> activator;
    };

    std::recursive_mutex mutex_;  // an activator may start the bundles that it depends on
    std::map<ActivatorFactory, Started> started_;
    long lastId_ = Framework().GetBundleId();
};

}  // namespace

std::shared_ptr<Framework> getFramework() {
    static core::util::Immortal<Framework> framework;
    // The pointer owns nothing, so that callers do not contend for a reference count.
    return {std::shared_ptr<void>(), &*framework};
}

std::vector<Bundle> installAndStart(const std::u16string& path) {
    const auto file =
        std::filesystem::path(fl::i18n::to_string(fl::filesystem::get_install_path())) /
        (fl::i18n::to_string(path) + ".so");
    if (!exists(file)) {
        return {};
    }
    static core::util::Immortal<StartedBundles> bundles;
    return {bundles->startOnce(load(file))};
}

}  // namespace foundation::cppmicroservices
