/*
 * Reads the command line into an Options and stops at the first mistake, with a message in
 * ParseResult::error. parseOptions() walks the arguments once; a flag that takes a value consumes
 * the argument after it, and number values go through two strict parsers that refuse leftover
 * text. When a flag is repeated, the last value wins. Rules that involve two flags are checked
 * after the loop, so the order of the flags does not matter to them. Nothing is printed here: the
 * caller shows the error or the usage text.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/core/calendar.h"

namespace wobble {

namespace {

bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    std::istringstream in(text);
    in >> out;
    // The stream must have reached its end with the number, so "5s" and "5 " fail while "1e3"
    // gives 1000. Leading spaces are skipped by the stream, so " 5" passes.
    return in && in.eof() && std::isfinite(out);
}

bool parseUnsigned(const std::string& text, uint64_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars takes no leading space and no sign here, so " 1", "+1" and "-1" fail, as does a
    // number too large for 64 bits. For "12px" it stops at the p, short of the end, which fails
    // too.
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

// The defaults quoted here are plain text: a change to windowWidth or windowHeight in Options must
// be repeated in the --window line.
std::string usageText() {
    return R"(usage: wobble [flags]

  --headless            run without a window or audio device (fixed 1/60 s frames)
  --seconds N           run N seconds of unscaled game time, print the summary, exit 0
  --seed N              seed the shared random generator (same seed, same run)
  --scene NAME          start in the named scene (default "Main Menu")
  --scene-file PATH     start in the scene of a JSON file
  --data-dir DIR        keep the preferences store in DIR
  --dump-prefs          print the whole store as one JSON object and exit
  --autoplay            play by itself, through synthetic swipes
  --autoplay-lapses     autoplay that looks away from the road now and then, so
                        long runs reach deaths and revives too
  --window WxH          window size in pixels (default 540x1170)
  --fullscreen          start fullscreen (F11 toggles)
  --gles                request an OpenGL ES 3.0 context
  --screenshot FILE     write the frame at --at SECONDS to FILE (PNG) and exit
  --at SECONDS          game time of the screenshot
  --crash-at SECONDS    kill the process (SIGKILL) at that game time, for durability checks
  --record FILE         record the run's input to FILE
  --replay FILE         replay a recorded run
  --input-script FILE   feed scripted input (see README)
  --events              print one JSON line per game event on stdout
  --ads-config FILE     settings of the simulated ad services (default data/ads.json)
  --version             print the version and exit
  --frame-costs FILE    write every frame's cost, every store call's and the memory
                        by game minute to FILE (JSON), for benchmarks
  --slowest-frames N    at exit, list the N slowest frames (wall-clock time) on stderr
  --date YYYY-MM-DD     the local date the game sees (the daily road's day)
  --help                show this text
)";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    // Returns a copy of r, so the options read before the mistake come along with the message;
    // callers must test error first.
    auto fail = [&](const std::string& message) {
        r.error = message;
        return r;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like: "--scene --headless" asks for a scene
        // named "--headless". The reference a stays on the flag itself after i moves on, so the
        // comparisons and messages below still see its name.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--dump-prefs") {
            o.dumpPrefs = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--autoplay-lapses") {
            // Lapses imply autoplay, so this flag works alone.
            o.autoplay = true;
            o.autoplayLapses = true;
        } else if (a == "--gles") {
            o.gles = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--events") {
            o.events = true;
        } else if (a == "--seconds" || a == "--at" || a == "--crash-at") {
            double d = 0;
            // The order matters: v is parsed only once value() has filled it, and d is compared
            // only once it has been parsed.
            if (!value(v) || !parseDouble(v, d) || d < 0) return fail(a + " needs a number of seconds (0 or more)");
            if (a == "--seconds") o.seconds = d;
            else if (a == "--at") o.screenshotAt = d;
            else o.crashAt = d;
        } else if (a == "--seed") {
            uint64_t s = 0;
            if (!value(v) || !parseUnsigned(v, s)) return fail("--seed needs a whole number (0 or more)");
            o.seed = s;
        } else if (a == "--slowest-frames") {
            uint64_t n = 0;
            // The upper limit is tested on the 64-bit number, before the cast to int32_t could
            // change it.
            if (!value(v) || !parseUnsigned(v, n) || n > 1000) return fail("--slowest-frames needs a count from 0 to 1000");
            o.slowestFrames = static_cast<int32_t>(n);
        } else if (a == "--date") {
            // The parsed day is used only as a check; the text itself is kept.
            if (!value(v) || !LocalDate::parse(v)) return fail("--date needs a real day as YYYY-MM-DD");
            o.date = v;
        } else if (a == "--window") {
            if (!value(v)) return fail("--window needs a size WxH, e.g. 540x1170");
            // For "540x1170" x is 3, which gives "540" and "1170". "540x" leaves an empty height
            // and "540x11x70" leaves "11x70", and parseUnsigned() refuses both.
            const size_t x = v.find('x');
            uint64_t w = 0, h = 0;
            if (x == std::string::npos || !parseUnsigned(v.substr(0, x), w) || !parseUnsigned(v.substr(x + 1), h) ||
                w < 64 || h < 64 || w > 8192 || h > 8192)
                return fail("--window needs a size WxH between 64 and 8192, e.g. 540x1170");
            o.windowWidth = static_cast<int>(w);
            o.windowHeight = static_cast<int>(h);
        } else if (a == "--scene" || a == "--scene-file" || a == "--data-dir" || a == "--screenshot" ||
                   a == "--record" || a == "--replay" || a == "--input-script" || a == "--ads-config" ||
                   a == "--frame-costs") {
            // An empty value is refused because an empty field means "not given" in the checks
            // after the loop.
            if (!value(v) || v.empty()) return fail(a + " needs a value");
            if (a == "--scene") o.scene = v;
            else if (a == "--scene-file") o.sceneFile = v;
            else if (a == "--data-dir") o.dataDir = v;
            else if (a == "--screenshot") o.screenshot = v;
            else if (a == "--record") o.record = v;
            else if (a == "--replay") o.replay = v;
            else if (a == "--ads-config") o.adsConfig = v;
            else if (a == "--frame-costs") o.frameCosts = v;
            else o.inputScript = v;
        } else {
            // Stray words land here too, and so does "--seed=5": a value has to be an argument of
            // its own.
            return fail("unknown flag '" + a + "' (see --help)");
        }
    }
    if (!o.scene.empty() && !o.sceneFile.empty()) return fail("--scene and --scene-file cannot be used together");
    if (!o.screenshot.empty() && !o.screenshotAt) o.screenshotAt = 0.0;
    // Tests whether a time was given, not whether it is above zero, so "--at 0" without a picture
    // fails as well.
    if (o.screenshotAt && o.screenshot.empty()) return fail("--at needs --screenshot FILE");
    if (!o.screenshot.empty() && o.headless) return fail("--screenshot needs a window; drop --headless");
    if (!o.record.empty() && !o.replay.empty()) return fail("--record and --replay cannot be used together");
    if (!o.replay.empty() && !o.date.empty()) return fail("--date cannot be used with --replay (the recording has its day)");
    return r;
}

}  // namespace wobble
