// A program of its own, because a process cannot switch the feature once it has asked for it.

#include <vector>

#include "DistributorFixture.hpp"
#include "foundation/feature/Feature.hpp"

namespace cmddistributor::test {
namespace {

using kxutil::io::FallbackStreamType;
using kxutil::io::StructuredOutputEvent;

template <foundation::msg_svc::eventmgr::detail::TypeName Name>
class Output : public StructuredOutputEvent {
public:
    using Traits = EventTraits<Output, StructuredOutputEvent, Name>;

    Output(const IDType& id, FallbackStreamType fallback)
        : StructuredOutputEvent(fallback, makeTypeInformation<Output>()) {
        setId(id);
    }

    BaseEvent* clone() const override { return new Output(*this); }

private:
    std::u16string renderText() const override { return Traits::getTypeName() + u" "; }
};

using StructuredOutput = DistributorTest;

TEST_F(StructuredOutput, GoesToItsCallbackOrAsTextToTheSinks) {
    foundation::feature::management::process::set("RichCommandWindow", 1);
    int tables = 0;
    RunOptions options(out, err);
    options.set(u"table", [&](const StructuredOutputEvent&) { ++tables; });
    const Sent sent = send(options);
    const Sent withoutSinks = send();
    EXPECT_THAT(sent.message.getStructuredOutputEventTags(),
                testing::ElementsAre(testing::Pair(u"table", sent.id())));

    sent.publish<Output<"table">>(FallbackStreamType::OUTPUT);
    sent.publish<Output<"figure">>(FallbackStreamType::OUTPUT);
    sent.publish<Output<"warning">>(FallbackStreamType::ERROR);
    sent.publish<Output<"figure">>(FallbackStreamType::NONE);
    withoutSinks.publish<Output<"table">>(FallbackStreamType::OUTPUT);
    sent.finish();
    sent.publish<Output<"table">>(FallbackStreamType::OUTPUT);

    EXPECT_EQ(tables, 1);
    EXPECT_EQ(out->text(), u"figure ");
    EXPECT_EQ(err->text(), u"warning ");
}

}  // namespace
}  // namespace cmddistributor::test
