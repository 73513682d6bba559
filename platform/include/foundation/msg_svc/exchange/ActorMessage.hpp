#pragma once

/// Messages for a named service. The serving process registers an actor, an object of some
/// interface `API`, with `ExchangeApi::registerActor`. A message addressed to the service's name is
/// then handed to `deliverToActor`, on a service thread and by the rules of the `unordered` queue.

#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"

namespace foundation::msg_svc::exchange {

/// Any message for an actor of the interface `API`.
template <class API>
class KXUTIL_EXPORT ActorMessageAPI : public Message {
public:
    /// Calls the actor's handler, and answers as `Message::deliver` does.
    virtual ReplyPtr deliverToActor(const boost::shared_ptr<API>& actor,
                                    const Routing& routing) const = 0;

    /// Without an actor there is nothing to do and nothing to say.
    ReplyPtr deliver(const Routing& /*routing*/) const override { return {}; }
};

/// The base of the message class `Derived`, which overrides `deliverToActor`. It adds nothing to
/// the archive form: write `base_object<Message>`.
template <class Derived, class API>
class KXUTIL_EXPORT ActorMessage : public ActorMessageAPI<API> {};

}  // namespace foundation::msg_svc::exchange
