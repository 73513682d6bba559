/*
 * Checks trace logging through the lines it leaves in a file: NoteLogger writes a record with one
 * field, `linesOf` reads the file back and `isNote` describes a whole line. Tracing is switched by
 * free functions, while the logger only reports the state, so the tests start and stop it around
 * the writes. They also cover a file that cannot be used and a process that learns the file's name
 * from its environment.
 */
#include "foundation/tracelogger/TraceLogger.hpp"

#include <cstdlib>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>

#include "foundation/json/Value.hpp"
#include "support/TemporaryDirectory.hpp"

namespace {

using namespace foundation::tracelogger;
using testing::MatchesRegex;

struct NoteLogger : TraceLogger {
    NoteLogger() : TraceLogger("notes", {{"room", "7"}}, true) {}

    void log(const std::string& text) const {
        writeLog("Note", foundation::json::Object{{"text", text}});
    }
};

auto isNote(const std::string& textPattern) {
    return MatchesRegex(
        R"(\{"channel":"notes","context":\{"room":"7"\},"pid":[0-9]+,"record":\{"text":")" +
        textPattern + R"("\},"time":[0-9]+,"type":"Note"\})");
}

std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class TraceLoggerTest : public testing::Test {
protected:
    const support::TemporaryDirectory directory_;
    const std::string file_ = directory_.path() / "trace.jsonl";
    const NoteLogger logger_;
};

TEST_F(TraceLoggerTest, AppendsWholeLinesOnlyWhileSwitchedOn) {
    constexpr std::size_t kNotesPerThread = 200;
    EXPECT_FALSE(logger_.getEnabled());
    const auto writeNotes = [this] {
        for (std::size_t i = 0; i < kNotesPerThread; ++i) {
            // The line break has to reach the file escaped, or one note would fill two lines and
            // upset the count.
            logger_.log("two\nlines");
        }
    };
    startTracing(file_);
    EXPECT_TRUE(logger_.getEnabled());
    {
        const std::jthread other(writeNotes);
        // Starting again on the same file while the other thread writes must neither empty it nor
        // lose a line.
        startTracing(file_);
        writeNotes();
    }
    stopTracing();
    logger_.log("late");

    // Two threads with 200 notes each make 400 lines; a written "late" would be the 401st.
    EXPECT_EQ(linesOf(file_).size(), 2 * kNotesPerThread);
    EXPECT_THAT(linesOf(file_), testing::Each(isNote(R"(two\\nlines)")));
}

TEST_F(TraceLoggerTest, UnusableFileNeverFailsTheTracedWork) {
    EXPECT_THROW(startTracing(directory_.path()), std::system_error);

    // This device can be opened, but writing to it fails for lack of space, so the error shows
    // only with the first note.
    startTracing("/dev/full");
    testing::internal::CaptureStderr();
    logger_.log("lost");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("tracing is off"));
    EXPECT_FALSE(logger_.getEnabled());
}

TEST(TraceLogger, EnvironmentSwitchesItOnInANewProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // starts this program afresh
    const support::TemporaryDirectory directory;
    const std::filesystem::path file = directory.path() / "trace.jsonl";
    ::setenv("KORVAN_TRACE_FILE", file.c_str(), 1);
    const auto logAndExit = [&] {
        NoteLogger().log("early");
        // `_Exit` runs no destructors, so the directory goes by hand. It is still empty, because
        // the note went to the file named in the inherited environment.
        remove(directory.path());  // the new process has made one of its own
        std::_Exit(0);
    };
    EXPECT_EXIT(logAndExit(), testing::ExitedWithCode(0), "");
    EXPECT_THAT(linesOf(file), testing::ElementsAre(isNote("early")));
}

}  // namespace
