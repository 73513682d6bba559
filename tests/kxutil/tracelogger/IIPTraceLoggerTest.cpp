/*
 * Drives the trace logger through a real file: tracing is started, one evaluation is logged under
 * each status in turn, tracing is stopped, and the file is read back line by line.
 */
#include "kxutil/tracelogger/IIPTraceLogger.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "kxutil/requests/EvalIIP.hpp"
#include "support/TemporaryDirectory.hpp"

namespace kxutil::tracelogger {
namespace {

using testing::HasSubstr;

TEST(IIPTraceLogger, WritesOneRecordForEachStatusOfAUnit) {
    // The order is part of the test: an index here is cast to `IIP::Status`, so index 2 must be
    // the value that is written as "started".
    const std::vector<std::string> statuses{"created",        "queued",
                                            "started",        "suspended",
                                            "resumed",        "requeued",
                                            "reactivated",    "sentReply",
                                            "reply",          "sentDiscardedEvent",
                                            "discardedEvent", "sentCompletedEvent",
                                            "completedEvent", "discarded",
                                            "completed"};
    const auto unit = boost::make_shared<::cmddistributor::EvalIIP>(
        "user eval", ::cmddistributor::DEFAULT_STREAM, nullptr, nullptr, u"x = 1", "editor");
    const support::TemporaryDirectory directory;
    const std::string file = directory.path() / "trace";

    foundation::tracelogger::startTracing(file);
    IIPTraceLogger logger(contextmgr::GroundQcrID, foundation::msg_svc::eventmgr::EmID(7));
    // A null unit must leave no record, since the first line read below has to be that of
    // "created".
    logger.log(nullptr, {0, 255}, IIP::completed);
    for (std::size_t status = 0; status < statuses.size(); ++status) {
        logger.log(unit, {0, 255}, static_cast<IIP::Status>(status));
    }
    foundation::tracelogger::stopTracing();

    std::ifstream trace(file);
    std::string line;
    for (const std::string& status : statuses) {
        ASSERT_TRUE(getline(trace, line));
        // The closing quote and brace pin the whole status, so "completedEvent" cannot pass for
        // "completed".
        EXPECT_THAT(line, HasSubstr(R"("record":{"description":"x = 1","iipId":"00xff",)"
                                    R"("source":"editor","status":")" +
                                    status + "\"}"));
    }
    // `line` still holds the last record, that of "completed". The ground id is written unsigned,
    // as 2^64 - 2.
    EXPECT_THAT(
        line, testing::AllOf(HasSubstr(R"("channel":"kxutil::tracelogger::IIP")"),
                             HasSubstr(R"("qcrid":"18446744073709551614")"),
                             HasSubstr(R"("emid":"7")"), HasSubstr(R"("type":"IIPStatusUpdate")")));
    // Nothing may follow the fifteen records.
    EXPECT_FALSE(getline(trace, line));
}

}  // namespace
}  // namespace kxutil::tracelogger
