#pragma once

#include <memory>

#include <boost/function/function0.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "foundation/Export.hpp"

namespace kxutil {

/// A handle for something that was registered and must be undone once: on `unregister`, when the
/// last copy of the handle goes or, if asked for, when a `QVMShutdownEvent` is published on the
/// session's event manager.
///
///     return ScopedFactoryRegistration(boost::make_shared<ScopedFactoryRegistration::Impl>(
///         factories, [table = factories.get(), name] { table->remove(name); }, true));
///
/// The undo function runs on the thread of the first trigger, under no lock, and only while its
/// owner is alive. Triggers may race: one that finds the function running returns at once. If the
/// function throws, the registration stands and the next trigger tries again.
class KXUTIL_EXPORT ScopedFactoryRegistration {
public:
    class Impl;

    ScopedFactoryRegistration(const boost::shared_ptr<Impl>& impl = {});

    /// What the undo function throws reaches the caller. Does nothing on an empty handle.
    void unregister();

private:
    boost::shared_ptr<Impl> impl_;
};

/// What the copies of a handle share.
class KXUTIL_EXPORT ScopedFactoryRegistration::Impl {
public:
    Impl(const boost::weak_ptr<void>& owner, const boost::function0<void>& unregisterFunction,
         bool alsoOnShutdown);

    /// Waits for a shutdown handler that is running, then unregisters and drops any exception.
    ~Impl();

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    /// Subscribes to the shutdown event, unless that has been done.
    void unregisterOnShutdown();

    void unregister();

private:
    struct State;

    void registerForQVMShutdownEvent();

    std::unique_ptr<State> state_;
};

}  // namespace kxutil
