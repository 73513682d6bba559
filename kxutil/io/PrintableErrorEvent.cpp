/*
 * Carries a failed command's exception together with the text to show for it, and can be printed,
 * compared, copied and archived. The exception and the text are stored separately, and printing
 * uses the text alone. The request id lives in the RequestIdAdapter base, which one constructor
 * fills and the others leave at its default.
 */
#include "kxutil/io/PrintableErrorEvent.hpp"

#include <ostream>
#include <utility>

#include "fl/i18n/Text.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/core/U16StringForm.hpp"

namespace kxutil::io {

using ::cmddistributor::RuntimeException;
using foundation::serialization::base_object;
using foundation::serialization::field;

PrintableEvent::~PrintableEvent() = default;

PrintableErrorEvent::PrintableErrorEvent(IDType requestId, RuntimeException exception,
                                         std::u16string printableText)
    : BaseEvent(makeTypeInformation<PrintableErrorEvent>()),
      RequestIdAdapter(requestId),
      exception_(std::move(exception)),
      printableText_(std::move(printableText)) {}

PrintableErrorEvent::PrintableErrorEvent(RuntimeException exception, std::u16string printableText)
    : BaseEvent(makeTypeInformation<PrintableErrorEvent>()),
      exception_(std::move(exception)),
      printableText_(std::move(printableText)) {}

// Gives a valid object before an archive is loaded into it: a generic execution failure with empty
// text.
PrintableErrorEvent::PrintableErrorEvent()
    : PrintableErrorEvent(RuntimeException(cmddistributor::EXECUTION_FAILED), {}) {}

PrintableErrorEvent* PrintableErrorEvent::clone() const {
    return new PrintableErrorEvent(*this);
}

void PrintableErrorEvent::printEvent(std::basic_ostream<char16_t>& /*out*/,
                                     std::basic_ostream<char16_t>& err) const {
    // Writing by length keeps embedded null units and ignores any field width set on the stream.
    // No line end is added, so the text must bring its own.
    err.write(printableText_.data(), std::ssize(printableText_));
    err.flush();
}

std::ostream& PrintableErrorEvent::fillStream(std::ostream& out) const {
    return out << "PrintableErrorEvent: " << fl::i18n::to_string(printableText_);
}

// The request id takes no part: the same error raised for requests 1 and 2 compares equal.
bool PrintableErrorEvent::operator==(const PrintableErrorEvent& other) const {
    return printableText_ == other.printableText_ && exception_ == other.exception_;
}

template <class Archive>
void PrintableErrorEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    // The order and names of these fields form the archive format, so reading and writing share
    // this one function.
    field(archive, "BaseEvent", base_object<BaseEvent>(*this));
    field(archive, "RequestIdAdapter", base_object<RequestIdAdapter>(*this));
    field(archive, "exception", exception_);
    field(archive, "printableText", printableText_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(PrintableErrorEvent)

}  // namespace kxutil::io

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::io::PrintableErrorEvent)
