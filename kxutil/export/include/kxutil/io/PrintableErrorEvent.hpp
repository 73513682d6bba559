#pragma once

#include <iosfwd>
#include <string>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/RequestIdAdapter.hpp"
#include "kxutil/core/RuntimeException.hpp"

namespace kxutil::io {

/// An event that knows how to show itself to the user.
class KXUTIL_EXPORT PrintableEvent {
public:
    virtual ~PrintableEvent();

    virtual void printEvent(std::basic_ostream<char16_t>& out,
                            std::basic_ostream<char16_t>& err) const = 0;
};

/// The error of a request with the text that the user is to see. Unless the caller asks otherwise,
/// its distributor prints it to the request's error sink. Any thread may read a published event.
class KXUTIL_EXPORT PrintableErrorEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                          public ::cmddistributor::RequestIdAdapter,
                                          public PrintableEvent,
                                          public foundation::msg_svc::eventmgr::NoUserEventTags {
public:
    using Traits = EventTraits<PrintableErrorEvent, BaseEvent, "kxutil::io::PrintableErrorEvent">;

    PrintableErrorEvent(foundation::msg_svc::exchange::IDType requestId,
                        ::cmddistributor::RuntimeException exception, std::u16string printableText);

    /// For the request that is current in the calling instance.
    PrintableErrorEvent(::cmddistributor::RuntimeException exception, std::u16string printableText);
    PrintableErrorEvent();

    PrintableErrorEvent* clone() const override;

    const ::cmddistributor::RuntimeException& getException() const { return exception_; }
    const std::u16string& getText() const { return printableText_; }

    /// Writes the text to `err` and flushes it.
    void printEvent(std::basic_ostream<char16_t>& out,
                    std::basic_ostream<char16_t>& err) const override;

    std::ostream& fillStream(std::ostream& out) const override;

    /// Compares the texts and the exceptions, not the request ids.
    bool operator==(const PrintableErrorEvent& other) const;

private:
    KXUTIL_ARCHIVE_FORM()

    ::cmddistributor::RuntimeException exception_;
    std::u16string printableText_;
};

}  // namespace kxutil::io

KXUTIL_ARCHIVE_VERSION(kxutil::io::PrintableErrorEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::io::PrintableErrorEvent)
