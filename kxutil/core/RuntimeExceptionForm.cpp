#include "kxutil/core/RuntimeException.hpp"

#include <deque>
#include <memory>
#include <utility>

#include <boost/serialization/map.hpp>
#include <boost/serialization/shared_ptr_helper.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <boost/variant/apply_visitor.hpp>

#include "core/MessageIdPairImpl.hpp"
#include "core/VariantForm.hpp"
#include "fl/i18n/Text.hpp"
#include "foundation/core/util/NestingGuard.hpp"
#include "kxutil/core/JsonForm.hpp"
#include "kxutil/core/U16StringForm.hpp"

using namespace foundation::serialization;
using cmddistributor::MessageArgument;

BOOST_CLASS_TRACKING(MessageArgument, boost::serialization::track_always)

namespace boost::serialization {

template <class Archive>
void serialize(Archive& archive, MessageArgument& argument, unsigned /*version*/) {
    if constexpr (isLoading<Archive>) {
        kxutil::detail::loadAlternative<MessageArgument>(archive,
                                                         [&]<class T>(std::type_identity<T>) {
                                                             T value{};
                                                             field(archive, "value", value);
                                                             argument = std::move(value);
                                                         });
    } else {
        boost::apply_visitor(
            [&](const auto& value) {
                kxutil::detail::saveAlternative(archive, argument.which(), value);
            },
            std::as_const(argument));
    }
}

}  // namespace boost::serialization

namespace cmddistributor {
namespace {

using Data = RuntimeException::Data;

constexpr unsigned kUtf16MessageSince = 4;
constexpr unsigned kShutdownSince = 5;
constexpr unsigned kArgumentsSince = 7;

/// Boost tracks frames and arguments by address: one that it has seen before, it writes as a
/// reference, which reads back as nothing. Copies of an exception share theirs, so each exception
/// writes from lists of its own, which the archive keeps so that no address comes up twice.
///
/// A JSON map goes through a pointer, and one whose address Boost has seen before it writes as a
/// reference to the map that it wrote there. So the archive keeps each map alive: the map of an
/// exception that is gone would otherwise leave its address to the next one, which would then read
/// back the first one's map. A map that copies share is rightly written once.
struct SavedLists {
    std::deque<std::vector<StackFrame>> frames;
    std::deque<std::vector<MessageArgument>> arguments;
    std::vector<std::shared_ptr<const RuntimeException::Json>> maps;
};

/// The JSON map in Boost's form of a `std::shared_ptr`. Boost's own loader keeps the owners of such
/// pointers under the same key as those of `boost::shared_ptr`s, and so takes the one kind for the
/// other when an exception is read within an event or a reply.
struct JsonPointer {
    std::shared_ptr<RuntimeException::Json> map;

    template <class Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
        RuntimeException::Json* pointer = map.get();
        try {
            field(archive, "px", pointer);
        } catch (...) {
            adopt(archive, pointer);  // Boost does not free a map that it has read in part
            throw;
        }
        adopt(archive, pointer);
    }

    template <class Archive>
    void adopt(Archive& archive, RuntimeException::Json* loaded) {
        if constexpr (isLoading<Archive>) {
            using Owners = boost::serialization::shared_ptr_helper<std::shared_ptr>;
            static char helperKey = 0;
            archive.template get_helper<Owners>(&helperKey).reset(map, loaded);
        }
    }
};

}  // namespace
}  // namespace cmddistributor

// The traits that Boost gives a `std::shared_ptr`, which an archive records.
BOOST_CLASS_VERSION(cmddistributor::JsonPointer, 1)
BOOST_CLASS_TRACKING(cmddistributor::JsonPointer, boost::serialization::track_never)

namespace cmddistributor {
namespace {

template <class Archive>
void saveData(Archive& archive, const Data& data) {
    static char helperKey = 0;
    auto& saved = archive.template get_helper<SavedLists>(&helperKey);
    const std::string id = data.messageId->getMessageID();
    const std::u16string message = data.messageId->getMessageText();
    const JsonPointer json{data.json};
    saved.maps.push_back(data.json);

    field(archive, "id", id);
    field(archive, "message", message);
    field(archive, "status", data.status);
    field(archive, "function", data.function);
    field(archive, "frames", saved.frames.emplace_back(data.frames));
    field(archive, "causes", data.causes);
    field(archive, "json", json);
    field(archive, "shutdown", data.shutdown);
    field(archive, "arguments", saved.arguments.emplace_back(data.arguments));
}

template <class Archive>
std::unique_ptr<MessageIdPairImpl> loadMessage(Archive& archive, unsigned version) {
    std::string id;
    field(archive, "id", id);
    std::u16string message;
    if (version >= kUtf16MessageSince) {
        field(archive, "message", message);
    } else {
        std::string utf8;
        field(archive, "message", utf8);
        message = fl::i18n::utf8_to_ustring(utf8);
    }
    return std::make_unique<MessageIdPairImpl>(std::move(message), std::move(id));
}

/// What an old version lacks is taken from `previous`, if there is one.
template <class Archive>
boost::shared_ptr<Data> loadData(Archive& archive, unsigned version, const Data* previous) {
    if (version > boost::serialization::version<RuntimeException>::value) {
        refuse(boost::archive::archive_exception::unsupported_class_version,
               "cmddistributor::RuntimeException");
    }
    auto data =
        boost::make_shared<Data>(Data({}, loadMessage(archive, version), {}, {}, {}, false, {}));
    field(archive, "status", data->status);
    field(archive, "function", data->function);
    field(archive, "frames", data->frames);
    field(archive, "causes", data->causes);
    JsonPointer json;
    field(archive, "json", json);
    data->json = std::move(json.map);
    if (version >= kShutdownSince) {
        field(archive, "shutdown", data->shutdown);
    } else if (previous != nullptr) {
        data->shutdown = previous->shutdown;
    }
    if (version >= kArgumentsSince) {
        field(archive, "arguments", data->arguments);
    } else if (previous != nullptr) {
        data->arguments = previous->arguments;
    }
    return data;
}

}  // namespace

template <class Archive>
void RuntimeException::serializeFields(Archive& archive, unsigned version) {
    const foundation::core::util::NestingGuard guard("causes");
    if constexpr (isLoading<Archive>) {
        data_ = loadData(archive, version, data_.get());
        forgetText();
    } else {
        saveData(archive, *data_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(RuntimeException)

template <class Archive>
void RuntimeException::AdditionalData::serializeFields(Archive& /*archive*/, unsigned /*version*/) {
}
KXUTIL_DEFINE_ARCHIVE_FORM(RuntimeException::AdditionalData)

}  // namespace cmddistributor
