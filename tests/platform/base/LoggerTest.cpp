/*
 * Runs one traced function under different log settings and compares the captured records, then
 * checks that an environment variable can switch a channel on.
 */
#include <cstdlib>

#include <gmock/gmock.h>

#include "foundation/log/TraceScope.hpp"
#include "support/LogCapture.hpp"

namespace {

using namespace foundation::log;
using support::LogRecord;

void traced(bool fail) {
    const DiagnosticLogger logger("demo");
    const TraceScope trace(logger, "traced");
    KXUTIL_LOG(logger, Severity::Arguments) << " fail=" << fail;
    if (fail) {
        throw std::runtime_error("failed");
    }
}

TEST(Logger, WritesOnlyWhatTheMaskEnables) {
    const support::LogCapture log("demo", LevelMask(Severity::Arguments));
    traced(false);
    // Set by an operand of the log statements below. It stays false only if a disabled level or
    // channel skips the whole expression, not just the output.
    bool evaluated = false;
    KXUTIL_LOG(DiagnosticLogger("demo"), Severity::Detail) << (evaluated = true);
    KXUTIL_LOG(DiagnosticLogger("other"), Severity::Arguments) << (evaluated = true);

    EXPECT_FALSE(evaluated);
    EXPECT_THAT(log.records(), testing::ElementsAre(LogRecord{Severity::Arguments, " fail=0", 0}));
}

TEST(Logger, ScopeIndentsItsRecordsAndMarksAThrow) {
    const support::LogCapture log("demo");
    EXPECT_THROW(traced(true), std::runtime_error);
    // The record inside the scope has depth 1, while entry and exit have depth 0. The exit is
    // written during unwinding and says so.
    EXPECT_THAT(log.records(),
                testing::ElementsAre(LogRecord{Severity::ScopeEntry, "traced", 0},
                                     LogRecord{Severity::Arguments, " fail=1", 1},
                                     LogRecord{Severity::ScopeExit, "traced [throw]", 0}));
}

TEST(LoggerDeathTest, EnvironmentSwitchesAChannelOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, which reads the variable
    ::setenv("KORVAN_LOG", "other,demo=2", 1);
    // Mask 2 lets the arguments record through but not the scope's entry and exit. The child ends
    // at once through _Exit, so nothing else is written.
    EXPECT_EXIT((traced(false), std::_Exit(0)), testing::ExitedWithCode(0),
                testing::Eq("[demo 2]  fail=0\n"));
    ::unsetenv("KORVAN_LOG");
}

}  // namespace
