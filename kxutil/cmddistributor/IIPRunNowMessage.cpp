#include "kxutil/cmddistributor/IIPRunNowMessage.hpp"

#include <atomic>

#include "cmddistributor/RunNowThread.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
namespace exchange = foundation::msg_svc::exchange;

namespace {

constinit std::atomic<RunNowFuncPtr> runNowHook = nullptr;
constinit std::atomic<IsRunNowThreadFuncPtr> isRunNowThreadHook = nullptr;

}  // namespace

void setRunNowFuncPtr(RunNowFuncPtr runNow) {
    RunNowFuncPtr none = nullptr;
    runNowHook.compare_exchange_strong(none, runNow);
}

void setIsRunNowThreadFuncPtr(IsRunNowThreadFuncPtr isRunNowThread) {
    isRunNowThreadHook = isRunNowThread;
}

bool isRunNowThread(const kxutil::contextmgr::QcrID& context) {
    const IsRunNowThreadFuncPtr ask = isRunNowThreadHook.load();
    return ask != nullptr && ask(context);
}

exchange::ReplyPtr IIPRunNowMessage::deliver(const exchange::Routing& /*routing*/) const {
    if (const RunNowFuncPtr runNow = runNowHook.load()) {
        runNow(id_);
    }
    return exchange::Reply::defaultReply();
}

std::ostream& IIPRunNowMessage::toString(std::ostream& out, int indent) const {
    Message::toString(out, indent);
    return printField(out, indent, "IIPID: ", id_);
}

bool IIPRunNowMessage::protectedEquals(const BaseMessage& other) const {
    return Message::protectedEquals(other) && sameFields(*this, other, &IIPRunNowMessage::id_);
}

template <class Archive>
void IIPRunNowMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "message", base_object<Message>(*this));
    field(archive, "id", id_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIPRunNowMessage)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIPRunNowMessage)
