/*
 * Exercises StandInSession on a virtual clock. A fixture wires a MainLoop, a SessionLog writing to
 * captured output and a session. Probe screens append show and destruction events to one shared
 * list, so each test can check the order of opening, closing, answers and teardown. Further tests
 * cover key dispatch by action-map priority, a throwing action, the log's formatting helpers and
 * key-name parsing.
 */
#include "standin/session.h"
#include "testing/captured_output.h"
#include "testing/recording_error_reporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/error.h"
#include "standin/message_box.h"

namespace corvexin::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A screen that records what happens to it in a shared list.
class Probe final : public Screen {
public:
    Probe(Session& session, std::vector<std::string>& events, std::string name, std::string skin_text = {})
        : Screen(session, name), events_(events), skin_(std::move(skin_text)) {
        emplace<Label>("label", "text of " + name);
        // Each Probe registers one show hook at construction, so every show appears in events_ as
        // "show" followed by its name.
        onShow.push_back([this] { events_.push_back("show " + skinName); });
    }
    // Recording destruction lets tests see the moment the session actually frees a screen.
    ~Probe() override { events_.push_back("destroyed " + skinName); }
    std::string_view skin() const override { return skin_; }

private:
    std::vector<std::string>& events_;
    std::string skin_;
};

class StandInSessionTest : public ::testing::Test {
protected:
    ScreenFactory probe(const std::string& name, std::string skin_text = {}) {
        // The name and skin text are captured by copy, so the factory stays usable after this call
        // returns.
        return [this, name, skin_text](Session& s) { return std::make_unique<Probe>(s, events_, name, skin_text); };
    }
    void press(Key key) {
        session_.press(key);
        // Closes are posted to the loop, so running pending work after each key lets a close
        // caused by one key take effect before the next key.
        loop_.runPending();
    }
    std::string logged() const { return log_output_.text(); }

    std::vector<std::string> events_;
    // Members are declared in the order they depend on each other: the loop and the log need the
    // clock, and the session needs the loop and the log.
    VirtualClock clock_;
    test_support::RecordingErrorReporter reports_;
    MainLoop loop_{clock_, reports_};
    CapturedOutput log_output_;
    SessionLog log_{log_output_, clock_};
    std::vector<std::string> warnings_;
    StandInSession session_{loop_, log_, [this](std::string_view w) { warnings_.emplace_back(w); }};
};

TEST_F(StandInSessionTest, OpenConstructsAppliesTheSkinAndShows) {
    bool skinned_before_show = false;
    session_.open([&](Session& s) {
        auto screen = std::make_unique<Probe>(s, events_, "P", R"(<screen name="P"><widget name="label" position="5,6" /></screen>)");
        Probe* raw = screen.get();
        // The hook checks the label's on-screen object at show time, which shows the skin was
        // applied before the show hooks ran.
        raw->onShow.push_back([&, raw] { skinned_before_show = (*raw)["label"].hasInstance(); });
        return screen;
    });
    EXPECT_TRUE(skinned_before_show);
    EXPECT_THAT(events_, ElementsAre("show P"));
    EXPECT_THAT(logged(), HasSubstr("host: [00:00:00.000] open P\n"));
    EXPECT_THAT(logged(), HasSubstr("  label shown at 5,6 \"text of P\"\n"));
}

TEST_F(StandInSessionTest, ASkinFaultFailsTheOpenAndLeavesNoScreen) {
    // One skin text does not parse and the other names a different screen. Each open throws and
    // destroys its probe, so no screen remains.
    EXPECT_THROW(session_.open(probe("P", "<screen name=\"P\">")), HostError);
    EXPECT_THROW(session_.open(probe("P", "<screen name=\"Q\" />")), HostError);
    EXPECT_EQ(session_.openScreens(), 0u);
    EXPECT_THAT(events_, ElementsAre("destroyed P", "destroyed P"));
}

TEST_F(StandInSessionTest, CloseTakesEffectAfterTheEventAndTheScreenBelowShowsAgain) {
    session_.open(probe("Below"));
    Screen& top = session_.open(probe("Top"));
    top.close();
    top.close();  // a second request changes nothing
    // The screen stays on top until the loop runs, because close only posts the removal.
    EXPECT_EQ(session_.top(), &top);
    loop_.runPending();
    EXPECT_EQ(session_.openScreens(), 1u);
    // Below shows again only after Top is destroyed, matching the order in finishClose.
    EXPECT_THAT(events_, ElementsAre("show Below", "show Top", "destroyed Top", "show Below"));
}

TEST_F(StandInSessionTest, TheCallbackGetsTheAnswerAfterTheBoxClosedAndTheScreenBelowShowed) {
    session_.open(probe("Below"));
    struct Case {
        std::vector<Key> keys;
        const char* answer;
    };
    // Each case is a key sequence for a yes/no box with Yes listed first and selected. Down moves
    // to No, Up moves back to Yes, and a second Down stays on No. Exit answers false whatever is
    // selected.
    for (const Case& c : {Case{{Key::Ok}, "true"}, Case{{Key::Down, Key::Ok}, "false"},
                          Case{{Key::Down, Key::Down, Key::Ok}, "false"}, Case{{Key::Down, Key::Up, Key::Ok}, "true"},
                          Case{{Key::Up, Key::Ok}, "true"}, Case{{Key::Exit}, "false"}, Case{{Key::Down, Key::Exit}, "false"}}) {
        // The box closes within each case, so clearing events_ leaves only what the current case
        // causes.
        events_.clear();
        session_.openWithCallback(
            [&](const Answer& answer) {
                events_.push_back("answer " + SessionLog::describe(answer) + " with " + std::to_string(session_.openScreens()) +
                                  " open");
            },
            "Question?", MessageBox::TYPE_YESNO);
        for (Key key : c.keys) press(key);
        // The callback sees one open screen, so the box is gone and Below has shown again before
        // the answer arrives.
        EXPECT_THAT(events_, ElementsAre("show Below", std::string("answer ") + c.answer + " with 1 open"));
    }
}

TEST_F(StandInSessionTest, AYesNoBoxListsYesThenNoWithYesSelected) {
    MessageBox& opened = session_.openWithCallback([](const Answer&) {}, "Line 1\nLine 2", MessageBox::TYPE_YESNO);
    auto& box = dynamic_cast<StandInMessageBox&>(*session_.top());
    EXPECT_EQ(&opened, static_cast<MessageBox*>(&box));
    EXPECT_EQ(box.listText(), "[Yes] No");
    EXPECT_EQ(box.title(), "Question");
    opened.setTitle("Information");
    EXPECT_EQ(box.title(), "Information");
    EXPECT_THAT(logged(), HasSubstr("MessageBox title \"Information\""));
    press(Key::Down);
    EXPECT_EQ(box.listText(), "Yes [No]");
    session_.describeTop();
    EXPECT_THAT(logged(), HasSubstr("  text \"Line 1\\nLine 2\"\n"));
    EXPECT_THAT(logged(), HasSubstr("  list Yes [No]\n"));
}

TEST_F(StandInSessionTest, LowerPriorityNumbersAreServedFirst) {
    Screen& screen = session_.open(probe("P"));
    std::vector<std::string> calls;
    // Three maps with priorities 0, -1 and -2. The -2 map binds ok only under DirectionActions,
    // which Key::Ok does not reach, so the -1 map is served first.
    screen.emplace<ActionMap>("late", std::vector<std::string>{"OkCancelActions"},
                              ActionMap::Actions{{"ok", [&] { calls.push_back("late"); }}}, 0);
    screen.emplace<ActionMap>("early", std::vector<std::string>{"OkCancelActions"},
                              ActionMap::Actions{{"ok", [&] { calls.push_back("early"); }}}, -1);
    screen.emplace<ActionMap>("other", std::vector<std::string>{"DirectionActions"},
                              ActionMap::Actions{{"ok", [&] { calls.push_back("wrong context"); }}}, -2);
    EXPECT_TRUE(session_.press(Key::Ok));
    // No map binds an action that Left gives, so the key is logged as not handled.
    EXPECT_FALSE(session_.press(Key::Left));
    EXPECT_THAT(calls, ElementsAre("early"));
    EXPECT_THAT(logged(), HasSubstr("key LEFT not handled by P"));
}

TEST_F(StandInSessionTest, AFailingActionIsReportedAndTheSessionGoesOn) {
    Screen& screen = session_.open(probe("P"));
    screen.emplace<ActionMap>("actions", std::vector<std::string>{"OkCancelActions"},
                              ActionMap::Actions{{"ok", [] { throw HostError("boom"); }}}, -1);
    press(Key::Ok);
    // The error is reported under the host-call description that press builds, and the screen
    // stays open.
    EXPECT_THAT(reports_.reports, ElementsAre("action ok of P (key OK): boom"));
    EXPECT_EQ(session_.openScreens(), 1u);
}

TEST_F(StandInSessionTest, EndingTheSessionTearsScreensDownWithoutCallbacks) {
    bool called = false;
    {
        // This inner session shares the fixture's loop, so the close it posts outlives the
        // session.
        StandInSession session(loop_, log_, {});
        session.open(probe("A"));
        session.openWithCallback([&](const Answer&) { called = true; }, "?", MessageBox::TYPE_YESNO);
        session.top()->close(Answer(true));
    }
    // The close was posted while the session lived; after teardown the alive flag turns it into a
    // no-op, so the callback never runs. The message box is not a Probe, so only A's events
    // appear.
    loop_.runPending();
    EXPECT_FALSE(called);
    EXPECT_THAT(events_, ElementsAre("show A", "destroyed A"));
}

TEST(SessionLogTest, StampsQuotesAndAnswers) {
    EXPECT_EQ(SessionLog::timeStamp(0), "[00:00:00.000]");
    EXPECT_EQ(SessionLog::timeStamp(1'080'500), "[00:18:00.500]");
    // Hours do not wrap at 24.
    EXPECT_EQ(SessionLog::timeStamp(90'000'000), "[25:00:00.000]");
    EXPECT_EQ(SessionLog::quote("a\n\"b\"\\"), "\"a\\n\\\"b\\\"\\\\\"");
    EXPECT_EQ(SessionLog::describe(Answer(true)), "true");
    EXPECT_EQ(SessionLog::describe(Answer(std::int64_t{1})), "1");
    EXPECT_EQ(SessionLog::describe(Answer()), "none");
    // Only the bool true counts for isTrueItself; the number 1 does not.
    EXPECT_FALSE(isTrueItself(Answer(std::int64_t{1})));
    EXPECT_TRUE(isTrueItself(Answer(true)));
}

TEST(KeyTest, NamesParseInAnyCaseAndUnknownOnesAreNamed) {
    // Names are separated by spaces, commas or both, and match in any case.
    EXPECT_THAT(parseKeys("RIGHT ok,  Exit down"), ElementsAre(Key::Right, Key::Ok, Key::Exit, Key::Down));
    EXPECT_TRUE(parseKeys("  ").empty());
    try {
        // One unknown name makes the whole parse throw, and the message quotes that name.
        parseKeys("OK ENTER");
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_THAT(error.what(), HasSubstr("'ENTER'"));
    }
}

}  // namespace
}  // namespace corvexin::host
