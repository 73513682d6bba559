/*
 * Implements an exception value that carries status, message, id, stack frames, causes, arguments
 * and JSON. These sit in one Data block that copies of the exception share, while additional data
 * hangs on each exception separately. Adding causes therefore builds a new exception, and adding
 * data works on a copy. Comparing and writing both descend into the causes, which are exceptions
 * of the same type.
 */
#include "kxutil/core/RuntimeException.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <typeinfo>
#include <utility>

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/variant/apply_visitor.hpp>

#include "core/MessageIdPairImpl.hpp"
#include "fl/i18n/Text.hpp"

namespace cmddistributor {
namespace {

using Data = RuntimeException::Data;

/// The fields that both kinds of comparison treat alike.
bool sameCircumstances(const Data& a, const Data& b) {
    // The message text is left out, because the two callers compare it differently. Comparing the
    // causes goes through `operator==` again, so it is recursive and depends on their order.
    return a.status == b.status && a.shutdown == b.shutdown &&
           a.messageId->getMessageID() == b.messageId->getMessageID() && a.function == b.function &&
           a.frames == b.frames && a.causes == b.causes && a.arguments == b.arguments;
}

bool sameJson(const Data& a, const Data& b) {
    // Compares the values when both exist. Otherwise the pointers decide: two nulls are equal, one
    // null is not.
    return a.json && b.json ? *a.json == *b.json : a.json == b.json;
}

std::u16string strippedMessage(const RuntimeException& error) {
    std::u16string text = error.GetUnicodeMessageTxt();
    // Only spaces and newlines go, so "a b\n" becomes "ab", but tabs and carriage returns still
    // count.
    std::erase_if(text, [](char16_t unit) { return unit == u' ' || unit == u'\n'; });
    return text;
}

void writeFrames(std::ostream& out, const std::vector<StackFrame>& frames,
                 const std::string& indent) {
    if (frames.empty()) {
        return;
    }
    // A frame may print several lines, so the text is collected first and then split, which puts
    // the indent before each line rather than each frame.
    std::stringstream text;
    for (const StackFrame& frame : frames) {
        text << frame << "----\n";
    }
    for (std::string line; std::getline(text, line);) {
        out << indent << line << std::endl;
    }
    out << indent << std::endl;
}

// UTF-16 text needs converting for a narrow stream; the other alternatives fall to the generic
// overload and are printed as they are.
struct ArgumentWriter {
    void operator()(const std::u16string& text) const { out << fl::i18n::to_string(text); }
    void operator()(auto number) const { out << number; }

    std::ostream& out;
};

}  // namespace

// The JSON is always wrapped, even an empty one, so `json` is not null after this constructor.
RuntimeException::Data::Data(Status status, std::unique_ptr<const AbstractMessageID> messageId,
                             std::string function, std::vector<StackFrame> frames,
                             std::vector<RuntimeException> causes, bool shutdown,
                             std::vector<MessageArgument> arguments, Json json)
    : status(status),
      messageId(std::move(messageId)),
      function(std::move(function)),
      frames(std::move(frames)),
      causes(std::move(causes)),
      shutdown(shutdown),
      arguments(std::move(arguments)),
      json(std::make_shared<Json>(std::move(json))) {}

bool RuntimeException::AdditionalData::isEqual(const AdditionalData& other) const {
    // Looks at the types only, not at contents: two objects of the same class count as equal here.
    return typeid(*this) == typeid(other);
}

// Takes a UTF-8 message and converts it, so that both constructors store UTF-16.
RuntimeException::RuntimeException(Status status, std::string message, std::string id,
                                   std::string function, std::vector<StackFrame> frames,
                                   std::vector<RuntimeException> causes, bool shutdown,
                                   std::vector<MessageArgument> arguments, Json json)
    : RuntimeException(status, fl::i18n::utf8_to_ustring(message), std::move(id),
                       std::move(function), std::move(frames), std::move(causes), shutdown,
                       std::move(arguments), std::move(json)) {}

RuntimeException::RuntimeException(Status status, std::u16string message, std::string id,
                                   std::string function, std::vector<StackFrame> frames,
                                   std::vector<RuntimeException> causes, bool shutdown,
                                   std::vector<MessageArgument> arguments, Json json)
    : data_(boost::make_shared<Data>(
          status, std::make_unique<MessageIdPairImpl>(std::move(message), std::move(id)),
          std::move(function), std::move(frames), std::move(causes), shutdown, std::move(arguments),
          std::move(json))) {}

// The caller owns the new object. Boost uses this pair to carry an exception elsewhere: `clone`
// keeps a copy, and `rethrow` throws it again.
const boost::exception_detail::clone_base* RuntimeException::clone() const {
    return new RuntimeException(*this);
}

void RuntimeException::rethrow() const {
    throw *this;
}

std::string RuntimeException::GetID() const {
    return data_->messageId->getMessageID();
}

std::u16string RuntimeException::GetUnicodeMessageTxt() const {
    return data_->messageId->getMessageText();
}

const std::string& RuntimeException::GetFuncName() const {
    return data_->function;
}

auto RuntimeException::GetCauses() const
    -> std::vector<std::shared_ptr<const IQExceptionEnvelope>> {
    std::vector<std::shared_ptr<const IQExceptionEnvelope>> causes;
    causes.reserve(data_->causes.size());
    for (const RuntimeException& cause : data_->causes) {
        // Each cause is copied into a pointer of its own, so the result may outlive this
        // exception. The copies stay small, since they share their Data.
        causes.push_back(std::make_shared<RuntimeException>(cause));
    }
    return causes;
}

std::vector<MessageArgument> RuntimeException::GetArguments() const {
    return data_->arguments;
}

RuntimeException::Status RuntimeException::getExecutionStatus() const {
    return data_->status;
}

bool RuntimeException::getShutdown() const {
    return data_->shutdown;
}

const std::string& RuntimeException::getFunctionName() const {
    return data_->function;
}

const std::vector<StackFrame>& RuntimeException::getStackFrames() const {
    return data_->frames;
}

const std::vector<RuntimeException>& RuntimeException::getCauses() const {
    return data_->causes;
}

// The JSON behind this pointer can be modified and is shared with copies of the exception, so a
// change made through it shows in them too.
const std::shared_ptr<RuntimeException::Json>& RuntimeException::getExceptionJson() const {
    return data_->json;
}

// Data is shared between copies, so it is not extended in place; a new exception gets the old
// causes followed by the new ones. With two causes present, one more ends up third. The JSON is
// copied as well, which separates it from the original's.
RuntimeException RuntimeException::addCauses(const RuntimeException& error,
                                             const std::vector<RuntimeException>& causes) {
    const Data& data = *error.data_;
    std::vector<RuntimeException> allCauses = data.causes;
    allCauses.insert(allCauses.end(), causes.begin(), causes.end());
    // The constructor starts without additional data, so `addData` carries over what `error` had.
    return addData(RuntimeException(data.status, error.GetUnicodeMessageTxt(), error.GetID(),
                                    data.function, data.frames, std::move(allCauses), data.shutdown,
                                    data.arguments, data.json ? *data.json : Json()),
                   error);
}

RuntimeException RuntimeException::addData(RuntimeException error, const RuntimeException& other) {
    // `error` was taken by value, so its vector is distinct from `other`'s, and inserting is sound
    // even if a caller passes the same exception twice.
    error.additionalData_.insert(error.additionalData_.end(), other.additionalData_.begin(),
                                 other.additionalData_.end());
    return error;
}

RuntimeException RuntimeException::addData(RuntimeException error,
                                           boost::shared_ptr<const AdditionalData> data) {
    // Null is dropped, because `operator==` calls `isEqual` through each entry.
    if (data) {
        error.additionalData_.push_back(std::move(data));
    }
    return error;
}

bool RuntimeException::operator==(const RuntimeException& other) const {
    const auto sameData = [](const auto& a, const auto& b) { return a->isEqual(*b); };
    // The same object is equal at once, without a walk through its causes. Additional data must
    // match in number and order.
    return this == &other ||
           (GetMessageTxt() == other.GetMessageTxt() && sameCircumstances(*data_, *other.data_) &&
            std::ranges::equal(additionalData_, other.additionalData_, sameData) &&
            sameJson(*data_, *other.data_));
}

bool RuntimeException::compareStrippingWhiteSpaceAndNewlinesFromMessageText(
    const RuntimeException& a, const RuntimeException& b) {
    // Looser than `operator==`, as JSON and additional data are ignored too. Causes are still
    // compared strictly, including the white space in their messages.
    return strippedMessage(a) == strippedMessage(b) && sameCircumstances(*a.data_, *b.data_);
}

std::ostream& RuntimeException::write(std::ostream& out, const std::string& indent) const {
    // Each level of causes moves seven columns to the right, so with an empty first indent a cause
    // of a cause starts at column 14.
    const std::string nested = indent + "       ";
    out << std::endl;
    out << indent << "status: " << data_->status << std::endl;
    out << indent << "msg: " << GetMessageTxt() << std::endl;
    out << indent << "id: " << GetID() << std::endl;
    out << indent << "func: " << data_->function << std::endl;
    out << indent << "shutdown: " << data_->shutdown << std::endl;

    out << indent << "stack:" << std::endl;
    writeFrames(out, data_->frames, nested);

    out << indent << "cause:";
    // `write` begins with a line break of its own, so the line is ended here only when no cause
    // follows.
    if (data_->causes.empty()) {
        out << std::endl;
    }
    for (const RuntimeException& cause : data_->causes) {
        cause.write(out, nested);
    }

    out << indent << "arguments:" << std::endl;
    for (std::size_t index = 0; const MessageArgument& argument : data_->arguments) {
        out << indent << "    [" << index++ << "]  ";
        boost::apply_visitor(ArgumentWriter{out}, argument);
        out << std::endl;
    }

    // Data built by the constructor above has JSON even if none was passed, so this line then
    // prints an empty value.
    if (data_->json) {
        out << indent << "json:" << foundation::json::pretty_print(*data_->json) << std::endl;
    }
    return out;
}

}  // namespace cmddistributor
