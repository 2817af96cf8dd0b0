/*
 * Tests DroppingLog against FailingOutput, whose writes throw OsError(ENOSPC) while its flag is
 * set: lost lines are dropped, the first failure is told once with the error's text, writing
 * resumes when the flag clears, and nothing escapes even when the error output fails too.
 */
#include "host/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/error.h"
#include "testing/captured_output.h"

namespace corvexin::host {
namespace {

// An output that fails the writes it is told to, with the error given.
class FailingOutput final : public Output {
public:
    void write(std::string_view text) override {
        if (failing) throw OsError(ENOSPC, "<standard output>");
        text_ += text;
    }
    bool failing = false;
    std::string text_;
};

TEST(DroppingLogTest, DropsWhatCannotBeWrittenTellsTheFirstFailureOnceAndResumes) {
    FailingOutput lines;
    CapturedOutput errors;
    DroppingLog log(lines, errors);

    log.write("one\n");
    lines.failing = true;
    // Both of these are dropped, but only the first failure is told.
    log.write("two\n");
    log.write("three\n");
    lines.failing = false;
    log.write("four\n");

    EXPECT_EQ(lines.text_, "one\nfour\n");
    EXPECT_EQ(errors.text(),
              "Corvexin: a progress line could not be written ([Errno 28] No space left on device: "
              "'<standard output>'); lines that cannot be written are dropped\n");
}

TEST(DroppingLogTest, NeverThrowsEvenWhenTheErrorsCannotBeToldEither) {
    FailingOutput lines;
    FailingOutput errors;
    lines.failing = true;
    errors.failing = true;
    DroppingLog log(lines, errors);
    EXPECT_NO_THROW(log.write("lost\n"));
    EXPECT_NO_THROW(log.write("lost too\n"));
    // Neither output received anything: every write threw.
    EXPECT_EQ(lines.text_ + errors.text_, "");
}

}  // namespace
}  // namespace corvexin::host
