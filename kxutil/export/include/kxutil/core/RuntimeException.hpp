#pragma once

#include <exception>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/json/Value.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/ExecutionStatus.hpp"
#include "kxutil/core/IQExceptionEnvelope.hpp"
#include "kxutil/core/MessageArgument.hpp"
#include "kxutil/core/StackFrame.hpp"

namespace cmddistributor {

/// The error of a request: thrown from its future, and carried in results, replies and events.
/// `what` gives the message in UTF-8.
///
/// Copies are cheap and may be used on different threads: they share one payload that never
/// changes. Only the list of additional data belongs to each copy. A moved-from exception may only
/// be assigned to or destroyed.
class KXUTIL_EXPORT RuntimeException
    : public foundation::core::except::Exception<kxutil::except::IQExceptionEnvelope,
                                                 std::exception> {
public:
    using Status = kxutil::cmddistributor::inExecutionStatus;
    using Json = foundation::json::Object;

    class AbstractMessageID;
    struct AdditionalData;
    struct Data;

    /// With the message in UTF-8.
    explicit RuntimeException(Status status = kxutil::cmddistributor::EXECUTION_FAILED,
                              std::string message = {}, std::string id = {},
                              std::string function = {}, std::vector<StackFrame> frames = {},
                              std::vector<RuntimeException> causes = {}, bool shutdown = false,
                              std::vector<MessageArgument> arguments = {}, Json json = {});

    RuntimeException(Status status, std::u16string message, std::string id = {},
                     std::string function = {}, std::vector<StackFrame> frames = {},
                     std::vector<RuntimeException> causes = {}, bool shutdown = false,
                     std::vector<MessageArgument> arguments = {}, Json json = {});

    const clone_base* clone() const override;
    [[noreturn]] void rethrow() const override;

    std::string GetID() const override;
    std::u16string GetUnicodeMessageTxt() const override;
    const std::string& GetFuncName() const override;
    std::vector<std::shared_ptr<const IQExceptionEnvelope>> GetCauses() const override;
    std::vector<MessageArgument> GetArguments() const override;

    Status getExecutionStatus() const;

    /// Whether the error came with a shutdown of the interpreter.
    bool getShutdown() const;

    const std::string& getFunctionName() const;
    const std::vector<StackFrame>& getStackFrames() const;
    const std::vector<RuntimeException>& getCauses() const;

    /// Shared by all copies, so only to be read. Null only if an archive said so.
    const std::shared_ptr<Json>& getExceptionJson() const;

    /// `error` with `causes` after its own.
    static RuntimeException addCauses(const RuntimeException& error,
                                      const std::vector<RuntimeException>& causes);

    /// `error` with the additional data of `other` after its own.
    static RuntimeException addData(RuntimeException error, const RuntimeException& other);

    /// `error` with `data` after its own, unless that is null.
    static RuntimeException addData(RuntimeException error,
                                    boost::shared_ptr<const AdditionalData> data);

    bool operator==(const RuntimeException& other) const;

    /// Equality that overlooks the JSON, the additional data, and spaces and line feeds in the
    /// message (though not in the causes' messages).
    static bool compareStrippingWhiteSpaceAndNewlinesFromMessageText(const RuntimeException& a,
                                                                     const RuntimeException& b);

    /// A dump of every field, starting on a new line, with `indent` before each line.
    std::ostream& write(std::ostream& out, const std::string& indent) const;

private:
    // Loading gives the target a payload of its own, and leaves it unchanged on failure. Additional
    // data does not travel.
    KXUTIL_ARCHIVE_FORM()

    boost::shared_ptr<const Data> data_;
    std::vector<boost::shared_ptr<const AdditionalData>> additionalData_;  // none is null
};

/// The message of an exception with its catalogue id.
class KXUTIL_EXPORT RuntimeException::AbstractMessageID {
public:
    virtual std::u16string getMessageText() const = 0;
    virtual std::string getMessageID() const = 0;
    virtual ~AbstractMessageID() = default;
};

/// The base of what other components attach to an exception. Its own archive form is empty.
struct KXUTIL_EXPORT RuntimeException::AdditionalData {
    virtual ~AdditionalData() = default;

    /// The base version, for subclasses to call, tells whether both are of one class.
    virtual bool isEqual(const AdditionalData& other) const = 0;

    bool operator==(const AdditionalData& other) const { return isEqual(other); }

private:
    KXUTIL_ARCHIVE_FORM()
};

/// The payload that the copies of an exception share.
struct KXUTIL_EXPORT RuntimeException::Data {
    Data(Status status, std::unique_ptr<const AbstractMessageID> messageId, std::string function,
         std::vector<StackFrame> frames, std::vector<RuntimeException> causes, bool shutdown,
         std::vector<MessageArgument> arguments, Json json = {});

    Status status;
    std::unique_ptr<const AbstractMessageID> messageId;
    std::string function;
    std::vector<StackFrame> frames;
    std::vector<RuntimeException> causes;
    bool shutdown;
    std::vector<MessageArgument> arguments;
    std::shared_ptr<Json> json;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::RuntimeException, 7)
