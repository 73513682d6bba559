/// The readers of messages, replies and events, as the transport reads them, and of the runtime
/// exception, which travels within them. The first byte of an input says which; the rest is the
/// archive. Outside bytes are read by the wire's archive alone: Boost's binary archive, whose bytes
/// are the same, takes the class and object numbers in them on trust.

#include <sstream>
#include <stdexcept>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "fuzz/Target.hpp"
#include "support/ExchangedObjects.hpp"

// The library leaves the serializer of this one to whoever sends it.
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::capabilities_api::CapabilitiesChanged)

namespace {

using namespace support::exchanged;

enum class Reader : char { Message, Reply, Event, Exception, Count };

template <class Base, class... Leading>
std::string wireFormOf(const Base& object, const Leading&... leading) {
    std::stringbuf out;
    writeObject(out, &object, leading...);
    return std::move(out).str();
}

template <class Archive>
std::string exceptionFormOf(const RuntimeException& error) {
    std::stringbuf out;
    {
        Archive archive(out);
        archive << error;
    }
    return std::move(out).str();
}

template <class Archive>
void readException(std::string_view bytes) {
    std::stringbuf in{std::string(bytes)};
    Archive archive(in);
    RuntimeException error;
    archive >> error;
}

/// Boost's binary archive, as the wire's: without a header.
struct BinaryOArchive : boost::archive::binary_oarchive {
    explicit BinaryOArchive(std::streambuf& out)
        : binary_oarchive(out, boost::archive::no_header | boost::archive::no_codecvt) {}
};

void read(Reader reader, std::string_view bytes) {
    using foundation::serialization::WireIArchive;
    switch (reader) {
        case Reader::Message: {
            std::string queue;
            readObject<Message>(payloadOf(bytes), queue);
            break;
        }
        case Reader::Reply: readObject<Reply>(payloadOf(bytes)); break;
        case Reader::Event: readObject<eventmgr::BaseEvent>(payloadOf(bytes)); break;
        case Reader::Exception: readException<WireIArchive>(bytes); break;
        case Reader::Count: break;
    }
}

std::string seed(Reader reader, const std::string& archive) {
    return static_cast<char>(reader) + archive;
}

}  // namespace

/// Whatever a reader refuses, the transport reports to the sender; only what it costs, or breaks,
/// is a finding.
bool fuzz::accepts(std::string_view bytes) {
    if (bytes.empty()) {
        return false;
    }
    const auto reader = static_cast<Reader>(static_cast<unsigned char>(bytes.front()) %
                                            static_cast<unsigned char>(Reader::Count));
    try {
        read(reader, bytes.substr(1));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> fuzz::seeds() {
    using foundation::serialization::WireOArchive;
    std::vector<std::string> forms;
    for (const MessagePtr& message : messages()) {
        forms.push_back(seed(Reader::Message, wireFormOf(*message, std::string("noqueue"))));
    }
    for (const ReplyPtr& reply : replies()) {
        forms.push_back(seed(Reader::Reply, wireFormOf(*reply)));
    }
    for (const eventmgr::EventPtr& event : events()) {
        forms.push_back(seed(Reader::Event, wireFormOf(*event)));
    }
    for (const RuntimeException& error : {error(), RuntimeException()}) {
        forms.push_back(seed(Reader::Exception, exceptionFormOf<WireOArchive>(error)));
        forms.push_back(seed(Reader::Exception, exceptionFormOf<BinaryOArchive>(error)));
    }
    return forms;
}
