#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "foundation/msg_svc/eventmgr/FlushMessage.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "support/Archives.hpp"
#include "support/Waiting.hpp"

namespace foundation::msg_svc::exchange {
namespace {

using eventmgr::EmID;
using eventmgr::detail::FlushMessage;
using support::await;
using testing::HasSubstr;
using testing::ThrowsMessage;
using Delivery = std::function<ReplyPtr(const Routing&)>;

/// Has no archive form, so it shows too that none is needed within one process.
class Call final : public Message {
public:
    explicit Call(Delivery delivery) : delivery_(std::move(delivery)) {}
    ReplyPtr deliver(const Routing& routing) const override { return delivery_(routing); }

private:
    Delivery delivery_;
};

struct OwnError : std::runtime_error {
    using runtime_error::runtime_error;
};

class LocalExchange : public testing::Test {
protected:
    boost::future<ReplyPtr> call(const Address& address, Delivery delivery) const {
        return exchange_->submitWithReply(boost::make_shared<Call>(std::move(delivery)), address,
                                          0);
    }

    const boost::shared_ptr<ExchangeApi> exchange_ = ExchangeApi::instance();
    const Address ordered_{exchange_->getExchangeName(), Address::SpecializedQueues::noqueue()};
    const Address unordered_{exchange_->getExchangeName(), Address::SpecializedQueues::unordered()};
    const ReplyPtr reply_ = boost::make_shared<Reply>();
};

TEST(IDType, FreshIdsAscendAndDifferFromThoseOfAForkedProcess) {
    const IDType first;
    EXPECT_FALSE(first.isNull());
    EXPECT_LT(first, IDType());

    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(IDType().first() == first.first() ? 1 : 0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
}

TEST(IDType, TextAndArchiveHoldBothWords) {
    std::ostringstream text;
    text << IDType(1, 255) << ' ' << IDType::null() << ' ' << IDType(-1, 0) << ' ' << 10;
    EXPECT_EQ(text.str(), "0x10xff 00 0xffffffffffffffff0 10");
    for (const support::Family family : support::kFamilies) {
        EXPECT_EQ(roundTrip(family, IDType(-5, INT64_MAX)), IDType(-5, INT64_MAX)) << family;
    }
}

TEST(Address, NameThatCouldLeaveTheDirectoryOrDoesNotFitIsRefused) {
    for (const std::string& name : std::vector<std::string>{
             "", ".", "..", "../x", "/x", "a/b", {"a\0b", 3}, std::string(108, 'x')}) {
        EXPECT_THROW(Address(name, "queue"), std::invalid_argument) << name;
        EXPECT_THROW(ExchangeApi::start(name), std::invalid_argument) << name;
    }
}

TEST(Message, PrintsComparesAndTravelsByItsFields) {
    const boost::shared_ptr<Message> message = boost::make_shared<FlushMessage>(EmID(7), true);
    std::ostringstream text;
    message->toString(text, 1);
    EXPECT_EQ(text.str(),
              " foundation::msg_svc::eventmgr::detail::FlushMessage\n"
              "   EmID: 7\n   fromRemoteMgr: 1\n");
    EXPECT_NE(*message, FlushMessage(EmID(7), false));
    EXPECT_NE(*message, Call(nullptr));
    EXPECT_NE(Call(nullptr), *message);
    for (const support::Family family : support::kFamilies) {
        EXPECT_EQ(*roundTrip(family, message), *message) << family;
    }
}

TEST_F(LocalExchange, KeepsItsName) {
    EXPECT_EQ(ExchangeApi::start(exchange_->getExchangeName()), exchange_);
    EXPECT_THROW(ExchangeApi::start("another"), std::logic_error);
}

TEST_F(LocalExchange, NoqueueIsDeliveredAtOnceOnTheSubmittingThread) {
    auto future =
        call(ordered_, [&, submitter = std::this_thread::get_id()](const Routing& routing) {
            EXPECT_EQ(std::this_thread::get_id(), submitter);
            EXPECT_EQ(routing.getSenderExchangeName(), exchange_->getExchangeName());
            return reply_;
        });
    ASSERT_TRUE(future.is_ready());
    EXPECT_EQ(future.get(), reply_);
}

TEST_F(LocalExchange, BlockedUnorderedDeliveriesHoldUpNoOther) {
    support::Latch allRunning(30);
    std::vector<boost::future<ReplyPtr>> futures(30);
    std::ranges::generate(futures, [&] {
        return call(unordered_, [&](const Routing&) {
            allRunning.countDown();
            allRunning.wait();
            return reply_;
        });
    });
    for (auto& future : futures) {
        EXPECT_EQ(await(future), reply_);
    }
}

TEST_F(LocalExchange, KeptRoutingAnswersOnceOrFailsWithItsLastCopy) {
    Routing kept;
    const Delivery keep = [&](const Routing& routing) {
        kept = routing;
        return nullptr;
    };
    int answers = 0;
    exchange_->submit(boost::make_shared<Call>(keep), ordered_, 0,
                      {[&](const ReplyPtr&) { ++answers; }, [&](const auto&) { ++answers; }});
    EXPECT_EQ(answers, 0);
    exchange_->reply(kept, reply_);
    kept.reply(reply_);
    kept.fail(std::make_exception_ptr(OwnError("late")));

    auto dropped = call(ordered_, keep);
    EXPECT_EQ(answers, 1);
    std::optional<Routing> copy = std::exchange(kept, {});
    EXPECT_FALSE(dropped.is_ready());
    copy.reset();
    EXPECT_THAT([&] { await(dropped); }, ThrowsMessage<ExchangeError>(HasSubstr("unanswered")));
}

TEST_F(LocalExchange, PromiseTargetGetsTheReplyOrTheVeryException) {
    const auto submit = [&](Delivery delivery) {
        return exchange_->submitWithContinuation(
            boost::make_shared<Call>(std::move(delivery)), unordered_, 0,
            boost::make_shared<boost::promise<ReplyPtr>>(),
            [](const auto& promise, const ReplyPtr& reply) { promise->set_value(reply); });
    };
    EXPECT_EQ(await(submit([&](const Routing&) { return reply_; })), reply_);
    EXPECT_THROW(await(submit([](const Routing&) -> ReplyPtr { throw OwnError("no"); })), OwnError);
}

TEST_F(LocalExchange, ExceptionOfAContinuationIsNotAFailure) {
    exchange_->submit(boost::make_shared<Call>([&](const Routing&) { return reply_; }), ordered_, 0,
                      {[](const ReplyPtr&) { throw OwnError("no"); },
                       [](const auto&) { ADD_FAILURE() << "the submit ended twice"; }});
}

TEST_F(LocalExchange, ActorGetsTheMessagesOfItsInterfaceWhileRegistered) {
    struct Desk {
        ReplyPtr reply;
    };
    struct Question : ActorMessage<Question, Desk> {
        ReplyPtr deliverToActor(const boost::shared_ptr<Desk>& desk,
                                const Routing&) const override {
            return desk->reply;
        }
    };
    const Address service(exchange_->getExchangeName(), "Desk");
    const auto ask = [&] {
        return await(exchange_->submitWithReply(boost::make_shared<Question>(), service, 0));
    };
    const auto desk = boost::make_shared<Desk>(Desk{reply_});
    exchange_->registerActor("Desk", desk);
    EXPECT_THROW(exchange_->registerActor("Desk", desk), std::logic_error);
    EXPECT_EQ(ask(), reply_);
    EXPECT_THAT([&] { await(call(service, nullptr)); },
                ThrowsMessage<ExchangeError>(HasSubstr("takes no")));

    exchange_->unregisterActor("Desk");
    EXPECT_THAT(ask, ThrowsMessage<ExchangeError>(HasSubstr("no service 'Desk'")));
}

}  // namespace
}  // namespace foundation::msg_svc::exchange
