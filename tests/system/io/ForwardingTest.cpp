#include <gtest/gtest.h>

#include "Script.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"
#include "kxutil/io/TextEvents.hpp"
#include "support/ChildProcess.hpp"
#include "support/PrivateExchanges.hpp"
#include "support/RecordingSink.hpp"

namespace kxutil::io {
namespace {

TEST(Forwarding, TextReachesAnotherProcessWholeAndInOrder) {
    // The writer is killed at the end, so its socket stays for the test program to remove.
    const std::string name = support::privateExchanges.newName();
    support::ChildProcess writer({WRITER_PROGRAM, name});
    ASSERT_EQ(writer.readLine(), "ready");

    // As for a request without sinks, the delivery thread writes to the process's command window.
    const auto out = support::recordingSink();
    const auto err = support::recordingSink();
    const ScopedCmdWinSink output(OUTPUT, out);
    const ScopedCmdWinSink error(ERROR, err);
    const auto remote = eventmgr::createRemoteEventMgr(name, boost::none, boost::none);
    const auto connection = remote->subscribe<TextBaseEvent>([](const TextBaseEvent& event) {
        EXPECT_EQ(event.getRequestId(), script::kRequest);
        const ActiveCmdWinSinkProxy window(event.getStreamType(), nullptr);
        const auto& buffer = window.getUnicodeOutStreamBuffer();
        buffer->sputn(event.getText().data(), std::ssize(event.getText()));
        buffer->pubsync();
    });
    remote->flush();  // the subscription is in force

    writer.closeInput();
    ASSERT_EQ(writer.readLine(), "done");
    remote->flush();

    std::string lines;
    for (int number = 0; number < script::kLines; ++number) {
        lines += script::line(number);
    }
    EXPECT_TRUE(out->utf8() == lines);
    EXPECT_EQ(out->flushes(), script::kLines);
    EXPECT_TRUE(err->text() == script::surrogatePairs());
    EXPECT_GT(err->flushes(), 1);
}

}  // namespace
}  // namespace kxutil::io
