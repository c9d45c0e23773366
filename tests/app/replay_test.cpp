/*
 * Checks the two sources that can stand in for live input: hand-written scripts and recorded
 * replays. A script is parsed for a given window size, then hands its events to an InputFeed frame
 * by frame, which Input latches into the state the tests query. A recording goes from ReplayWriter
 * to text, back through ReplayFile::parse, and then frame by frame into an Engine. In both loops
 * the events of a frame must be fed before that frame is latched or run. The rest damages texts on
 * purpose and pins the wording and line number of the refusal, so changing a message or the order
 * of lines in a recording means changing the expectations here.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/replay/input_script.h"
#include "app/replay/replay_file.h"
#include "engine/core/engine.h"

namespace wobble {
namespace {

// The script also holds a comment and a blank line, which must be skipped without disturbing the
// two actions. At 60 frames a second, "at 1.0" falls on frame 60 and "at 2" on frame 120, so 130
// frames cover both.
TEST(InputScriptTest, SwipeBecomesOneDragOverFollowingFrames) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::parse("# a comment\nat 1.0 swipe left\n\nat 2 key Escape\n", "s", {540, 1170}, script,
                                   error))
        << error;
    InputFeed feed;
    Input input;
    std::vector<glm::vec2> positions;
    bool sawDown = false, sawUp = false, sawEscape = false;
    for (int64_t f = 0; f < 130; ++f) {
        // Feeding comes before latching so that a frame sees its own events. The other way round,
        // the press due on frame 60 would first show on frame 61.
        script.feed(f, feed);
        input.latch(feed, static_cast<double>(f) / 60.0);
        if (input.mouseButtonDown(0)) {
            EXPECT_EQ(f, 60);
            sawDown = true;
        }
        if (input.mouseButton(0)) positions.push_back(input.mousePosition());
        sawUp |= input.mouseButtonUp(0);
        // The script spells the key Escape while the query uses lower case, so the two spellings
        // have to meet.
        if (input.keyDown("escape")) {
            EXPECT_EQ(f, 120);
            sawEscape = true;
        }
    }
    EXPECT_TRUE(sawDown && sawUp && sawEscape);
    // At least three held positions show that the pointer travels over several frames.
    ASSERT_GE(positions.size(), 3u);
    // A swipe without a start point begins at the middle of the window: 540 / 2 = 270 and 1170 / 2
    // = 585. Going left changes x alone, so y must still be exactly 585 at the end.
    EXPECT_EQ(positions.front(), glm::vec2(270, 585));
    EXPECT_LT(positions.back().x, 270.0f - 200.0f);
    EXPECT_EQ(positions.back().y, 585.0f);
}

// One mouse: a swipe due while another is under way waits for its release
// instead of pressing again mid-drag.
TEST(InputScriptTest, OverlappingSwipesRunOneAfterAnother) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::parse("at 1.0 swipe left\nat 1.02 swipe right\n", "s", {540, 1170}, script, error))
        << error;
    InputFeed feed;
    Input input;
    std::vector<int64_t> presses, releases;
    for (int64_t f = 0; f < 90; ++f) {
        script.feed(f, feed);
        input.latch(feed, static_cast<double>(f) / 60.0);
        if (input.mouseButtonDown(0)) presses.push_back(f);
        if (input.mouseButtonUp(0)) {
            releases.push_back(f);
            // The release was pushed just above, so a size of 1 means the first swipe. Both start
            // at x 270 and travel 240 pixels: left ends at 270 - 240 = 30, right at 270 + 240 =
            // 510.
            EXPECT_EQ(input.mousePosition().x, releases.size() == 1 ? 30.0f : 510.0f);
        }
    }
    // The second swipe is due at 1.02 * 60 = 61.2, in the middle of the first, which holds from
    // frame 60 to its release on 65. It is therefore pressed on 66, the next frame, and keeps its
    // full five frames to 71.
    EXPECT_EQ(presses, (std::vector<int64_t>{60, 66}));
    EXPECT_EQ(releases, (std::vector<int64_t>{65, 71}));
}

TEST(InputScriptTest, DoubleTapGivesTapCountTwo) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::parse("at 0.5 double-tap 270 900", "s", {540, 1170}, script, error)) << error;
    InputFeed feed;
    Input input;
    int maxTaps = 0;
    for (int64_t f = 0; f < 60; ++f) {
        script.feed(f, feed);
        input.latch(feed, static_cast<double>(f) / 60.0);
        for (const auto& t : input.touches()) {
            // The count is read as a touch begins, and the largest is kept, since the first tap
            // alone cannot report two. Comparing with exactly 2 afterwards also rules out a third
            // tap being counted.
            if (t.phase == TouchPhase::Began) maxTaps = std::max(maxTaps, t.tapCount);
            EXPECT_EQ(t.position, glm::vec2(270, 900));
        }
    }
    EXPECT_EQ(maxTaps, 2);
}

TEST(InputScriptTest, ErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"at x swipe left", "s:1: expected 'at SECONDS"},
        {"\nat 1 swipe sideways", "s:2: unknown swipe direction"},
        {"at 1 fly", "s:1: unknown action 'fly'"},
        {"at 1 click 10", "s:1: click needs X Y"},
        {"at 1 hold key a", "s:1: expected 'hold key NAME SECONDS'"},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(InputScript::parse(c.text, "s", {540, 1170}, script, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

struct ReplayFileTest : ::testing::Test {
    std::string recorded() {
        ReplayHeader h;
        h.seed = 99;
        h.scene = "Jelly GamePlay";
        // One whole number and one float with a whole value, so that the round trip can show that
        // 5.0 does not come back as an integer.
        h.prefs = {{"Coins", 12}, {"Magnet", 5.0}};
        ReplayWriter w(h, "1.2.3");
        // Written as "f 10 mm 270.25 585". The value 270.25 is exact in binary, so the test can
        // compare positions for equality. The button press shares frame 10, which lets one frame
        // show both the move and the press.
        w.add(10, {InputEvent::Kind::MouseMove, 0, false, {270.25f, 585.0f}, {}});
        w.add(10, {InputEvent::Kind::MouseButton, 0, true, {}, {}});
        w.add(12, {InputEvent::Kind::KeyDown, 0, false, {}, "escape"});
        w.add(13, {InputEvent::Kind::TouchUp, 3, true, {1, 2}, {}});
        w.add(14, {InputEvent::Kind::Focus, 0, false, {}, {}});
        // The frame count is given twice, as the run's end and inside the summary, and parse
        // refuses a recording where the two differ.
        return w.finish(200, {{"frames", 200}, {"scene", "Jelly GamePlay"}});
    }
};

TEST_F(ReplayFileTest, RoundTripKeepsHeaderEventsAndSummary) {
    ReplayFile f;
    std::string error;
    ASSERT_TRUE(ReplayFile::parse(recorded(), "r", "1.2.3", f, error)) << error;
    EXPECT_EQ(f.header().seed, 99u);
    EXPECT_EQ(f.header().scene, "Jelly GamePlay");
    EXPECT_EQ(f.header().prefs["Coins"], 12);
    EXPECT_TRUE(f.header().prefs["Magnet"].is_number_float());
    EXPECT_EQ(f.frames(), 200);
    EXPECT_EQ(f.summary()["frames"], 200);
    Engine engine;
    // Runs up to and including frame 14, where the last event takes the focus away; the check
    // after the loop depends on that frame having been fed.
    for (int64_t frame = 0; frame <= 14; ++frame) {
        f.feed(frame, engine);
        engine.frame(1.0f / 60.0f);
        if (frame == 10) {
            EXPECT_TRUE(engine.input().mouseButtonDown(0));
            EXPECT_EQ(engine.input().mousePosition(), glm::vec2(270.25f, 585.0f));
        }
        if (frame == 12) {
            EXPECT_TRUE(engine.input().keyDown("escape"));
        }
    }
    EXPECT_FALSE(engine.focused());
}

TEST_F(ReplayFileTest, RefusesOtherVersionsAndDamage) {
    const std::string good = recorded();
    std::string flipped = good;
    // Two characters past the match is the 1 of 12, so the line becomes "f 92 kd escape". That is
    // still a well-formed input before the end at frame 200, which leaves the checksum as the
    // thing that gives the change away.
    flipped[flipped.find("f 12 kd escape") + 2] = '9';
    const struct {
        std::string text;
        std::string version;
        const char* message;
    } cases[] = {
        {good, "9.9.9", "recorded by version 1.2.3; this is version 9.9.9"},
        {good.substr(0, good.size() / 2), "1.2.3", "truncated"},
        {flipped, "1.2.3", "checksum does not match"},
        {"hello", "1.2.3", "not a Wobble Lanes replay"},
        {"", "1.2.3", "not a Wobble Lanes replay"},
    };
    for (const auto& c : cases) {
        ReplayFile f;
        std::string error;
        EXPECT_FALSE(ReplayFile::parse(c.text, "r", c.version, f, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Input-script values outside sense are refused with FILE:LINE: like any
// other bad line (window 540 x 1170).
TEST(InputScriptTest, ValuesOutsideSenseAreRefused) {
    // Far above the 32 characters a key name may have.
    const std::string longKey(100000, 'a');
    // The text is a std::string because one case holds a NUL inside the key name; it is built with
    // its length, 12, since a plain C string would end at that NUL.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"at 1 drag 100 600 400 600 -1", "s:1: a drag lasts above 0 and at most 60 seconds"},
        {"at 1 drag 100 600 400 600 0", "s:1: a drag lasts above 0"},
        {"at 1 drag 100 600 400 600 61", "s:1: a drag lasts above 0"},
        {"at 1 tap 1e308 640", "s:1: points lie within 5400 (x) and 11700 (y) pixels"},
        {"at 1 tap 270 -1e308", "s:1: points lie within"},
        {"\nat 1 click 9223372036854775808 640", "s:2: points lie within"},
        {"at 1 double-tap 270 11701", "s:1: points lie within"},
        {"at 1 drag 0 0 -5401 0", "s:1: points lie within"},
        {"at 1 swipe left 1e308", "s:1: a swipe length is above 0 and at most 11700 pixels"},
        {"at 1 swipe up -1e308", "s:1: a swipe length is above 0"},
        {"at 1 swipe up 0", "s:1: a swipe length is above 0"},
        {"at 1 key " + longKey, "s:1: a key name is 1 to 32 printable characters"},
        {std::string("at 1 key a\0b", 12), "s:1: a key name is 1 to 32 printable characters"},
        {"at 1 hold key " + longKey + " 1", "s:1: a key name is 1 to 32"},
        {"at 1 hold key a 1e300", "s:1: hold needs a time in seconds above 0 and at most 86400"},
        {"at 1e300 tap 270 640", "s:1: a time is at most 86400 seconds"},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        // The text is cut to 60 characters so that a failing long-key case does not flood the
        // output.
        EXPECT_FALSE(InputScript::parse(c.text, "s", {540, 1170}, script, error)) << c.text.substr(0, 60);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the error begins with the message.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // The bounds themselves are fine: off the window, but not absurdly.
    InputScript script;
    std::string error;
    // The values sit exactly on their limits: -5400 is ten window widths, 11700 ten window
    // heights, 60 the longest drag and 86400 the latest time. A comparison that excluded its limit
    // would fail here.
    EXPECT_TRUE(InputScript::parse("at 1 tap -5400 11700\nat 2 swipe left 11700\nat 3 drag 0 0 10 10 60\n"
                                   "at 86400 key Escape\n",
                                   "s", {540, 1170}, script, error))
        << error;
}

// Replays are read as strictly as hand-written files: an edited
// line with its checksum recomputed is refused, naming the file and line.
std::string withLine(const std::string& text, const std::string& from, const std::string& to) {
    // The last "checksum " starts the closing line, so the body is everything before it, which is
    // the text the sum is taken over.
    std::string body = text.substr(0, text.rfind("checksum "));
    const size_t at = body.find(from);
    // An ASSERT cannot be used in a function that returns a value. If the text is not found, the
    // replace below throws std::out_of_range. Only the first match is replaced, so the searched
    // text should be specific enough to hit the intended line.
    EXPECT_NE(at, std::string::npos) << from;
    body.replace(at, from.size(), to);
    char sum[20];
    // Sixteen hex digits padded with zeros, plus the ending NUL, take 17 of the 20 characters. The
    // cast makes the argument fit %llx where the 64-bit type is a plain unsigned long.
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(fnv1a64(body)));
    return body + "checksum " + sum + "\n";
}

TEST_F(ReplayFileTest, RefusesBadLinesWithFileAndLine) {
    const std::string good = recorded();
    const struct {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"seed 99\n", "seed 1e999\n", "r:3: seed must be one whole number"},
        {"seed 99\n", "seed 7seed 7\n", "r:3: seed must be one whole number"},
        {"seed 99\n", "seed 18446744073709551616\n", "r:3: seed must be one whole number"},
        {"seed 99\n", "seed -1\n", "r:3: seed must be one whole number"},
        {"end 200\n", "end 200end 200\n", "r:12: end must be one whole number of frames"},
        {"f 14 fo 0\n", "f 14 fo 2\n", "r:11: 'fo' takes 0 or 1 where it has '2'"},
        {"f 14 fo 0\n", "f 14 ra 210 585\n", "r:11: 'ra' takes nothing"},
        {"f 10 mb 0 1\n", "f 10 mb 3 1\n", "r:8: a mouse button is 0, 1 or 2"},
        {"f 10 mb 0 1\n", "f 10 mb 0 1 junk\n", "r:8: 'mb' takes BUTTON 0|1"},
        {"f 10 mm 270.25 585\n", "f 10 mm 1e999 585\n", "r:7: a point must be two finite numbers"},
        {"f 13 tu 3 1 2 1\n", "f 13 tu 3 1 2 7\n", "r:10: 'tu' takes 0 or 1 where it has '7'"},
        {"f 13 tu 3 1 2 1\n", "f 13 tu 99999999999 1 2 1\n", "r:10: a finger must be a whole number"},
        {"f 12 kd escape\n", "f 12 kd " "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", "r:9: a key name is 1 to 32"},
        {"f 12 kd escape\n", "f 12 zz escape\n", "r:9: unknown input 'zz'"},
        {"f 12 kd escape\n", "f 201 kd escape\n", "r:9: input at frame 201 is past the run's end at frame 200"},
        {"frame-time 0.0166666675\n", "frame-time 0.0166666675 1\n", "r:5: frame-time must be one number"},
        {"frame-time 0.0166666675\n", "frame-time 0\n", "r:5: frame-time must be one number"},
        {"seed 99\n", "seed 99\nseed 99\n", "r:4: a second 'seed' line"},
        {"seed 99\n", "sed 99\n", "r:3: unknown line 'sed'"},
        {"\"Coins\":12", "\"Coins\":99999999999", "r:6: prefs value of \"Coins\" is not one a store holds"},
        {"\"Coins\":12", "\"Coins\":[1]", "r:6: prefs value of \"Coins\""},
    };
    for (const auto& c : cases) {
        ReplayFile f;
        std::string error;
        EXPECT_FALSE(ReplayFile::parse(withLine(good, c.from, c.to), "r", "1.2.3", f, error)) << c.to;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

// A replay must not run for as long as its `end` claims (2^31 frames: for
// ever). The header must agree with the recorded summary's frame count.
TEST_F(ReplayFileTest, TheEndMustMatchTheSummarysFrames) {
    const std::string good = recorded();
    // The end is tried too long and too short. 199 still lies well after the last input on frame
    // 14, so only the summary contradicts it.
    for (const char* end : {"end 100000\n", "end 2147483648\n", "end 199\n"}) {
        ReplayFile f;
        std::string error;
        EXPECT_FALSE(ReplayFile::parse(withLine(good, "end 200\n", end), "r", "1.2.3", f, error)) << end;
        EXPECT_EQ(error.rfind("r:12: end ", 0), 0u) << error;
        EXPECT_NE(error.find("does not match the recorded summary's frames (200, line 13)"), std::string::npos)
            << error;
    }
    ReplayFile f;
    std::string error;
    // Cutting out the frames entry leaves valid JSON that still holds the scene, so the refusal is
    // about the missing count and not about a broken summary.
    EXPECT_FALSE(ReplayFile::parse(withLine(good, "{\"frames\":200,", "{"), "r", "1.2.3", f, error));
    EXPECT_NE(error.find("r:12: end 200 does not match the recorded summary's frames (none"), std::string::npos)
        << error;
    // Replacing the line with itself changes nothing but recomputes the checksum. That this parses
    // shows the helper's sums are accepted, so the refusals above come from the edits.
    ReplayFile same;
    EXPECT_TRUE(ReplayFile::parse(withLine(good, "end 200\n", "end 200\n"), "r", "1.2.3", same, error)) << error;
}

// A replay naming an unknown scene is refused with the file's name and line.
TEST_F(ReplayFileTest, AnUnknownSceneNamesTheReplayFileAndLine) {
    ReplayHeader h;
    h.scene = "Nope";
    // Uses the version the program was built with, because the real binary reads this file and
    // another version would be refused before the scene is looked at.
    const std::string text = ReplayWriter(h, WOBBLE_VERSION).finish(10, {{"frames", 10}});
    // The process id keeps test processes running at the same time from writing to the same file.
    const auto file = std::filesystem::temp_directory_path() / ("wobble_replay_" + std::to_string(::getpid()));
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the program starts.
    std::ofstream(file) << text;
    // popen passes on standard output only; 2>&1 adds the error stream to what the test reads.
    const std::string cmd = std::string(WOBBLE_BINARY) + " --headless --replay " + file.string() + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose waits for the program and returns a wait status, not the exit code, hence the
    // WIFEXITED and WEXITSTATUS check for 2. The pipe is read to its end first, so the program
    // cannot stall on a full one.
    const int status = pclose(pipe);
    std::filesystem::remove(file);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(out.find("wobble: " + file.string() + ":4: unknown scene 'Nope'"), std::string::npos) << out;
}

}  // namespace
}  // namespace wobble

namespace wobble {
namespace {

// The day a run saw travels with its recording, so its replay plays that
// day's daily road on any later day.
TEST(ReplayDate, TheRecordedDayReadsBackAndABadOneIsRefused) {
    ReplayHeader h;
    h.scene = "Main Menu";
    h.date = "2026-12-24";
    const std::string text = ReplayWriter(h, "1.2.3").finish(10, {{"frames", 10}});
    ReplayFile f;
    std::string error;
    ASSERT_TRUE(ReplayFile::parse(text, "r", "1.2.3", f, error)) << error;
    EXPECT_EQ(f.header().date, "2026-12-24");
    for (const char* bad : {"date 2026-02-30\n", "date 2026-12-24 1\n", "date today\n"}) {
        ReplayFile g;
        EXPECT_FALSE(ReplayFile::parse(withLine(text, "date 2026-12-24\n", bad), "r", "1.2.3", g, error)) << bad;
        EXPECT_EQ(error.rfind("r:6: date must be one day", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace wobble
