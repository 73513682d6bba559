#include "kxutil/matrixref/ReleaseRefMessage.hpp"

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "support/Archives.hpp"

namespace kxutil::matrixref {
namespace {

using foundation::msg_svc::exchange::Message;
using namespace support;

TEST(ReleaseRefMessage, KeepsItsTagInEveryArchiveAndPrintsIt) {
    const boost::shared_ptr<Message> message = boost::make_shared<ReleaseRefMessage>(42);
    for (const Family family : kFamilies) {
        EXPECT_EQ(*roundTrip(family, message), *message) << family;
    }
    EXPECT_NE(*message, ReleaseRefMessage(43));

    std::ostringstream text;
    message->toString(text, 1);
    EXPECT_THAT(text.str(), testing::EndsWith("\n   MatrixRef tag: 42\n"));
}

TEST(ReleaseRefMessage, AnotherVersionIsNeitherReadNorRefused) {
    for (const char* archive : {"0 0", "0 2"}) {
        ReleaseRefMessage message(42);
        loadInto(Family::Text, archive, message);
        EXPECT_EQ(message.serverTag(), 42U);
    }
}

}  // namespace
}  // namespace kxutil::matrixref
