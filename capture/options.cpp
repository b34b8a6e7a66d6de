// Command-line parsing and help of the capture tool. Capture tool, main thread.
#include "capture/options.h"

#include <cstdlib>
#include <cstring>

#include "capture/timeline.h"
#include "platform/common/picture_size.h"
#include "platform/platform.h"

namespace capture {

namespace {

// Accepts only plain decimal digits, at most nine of them, so strtoul can never overflow a 32-bit
// value (999,999,999 fits); an empty text, a sign, a space or a decimal point fails. The range is
// inclusive, and leading zeros pass, so "007" reads as 7.
bool parse_number(const std::string& text, uint32_t lo, uint32_t hi, uint32_t& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    out = uint32_t(v);
    return true;
}

// The sizes --size takes: those of the sharp picture, from its smallest box to its largest.
constexpr picture_size::Size kSmallest = picture_size::size_of(picture_size::kMinBoxSteps);
// The upper bound of --size comes from the sharp picture's maximum width and height, and the lower
// bound from its smallest box. The help text prints kLargest, so the limits it shows always match
// the ones enforced.
constexpr picture_size::Size kLargest = {picture_size::kMaxWidth, picture_size::kMaxHeight};

// "W x H" with an x (or a multiplication sign) between: 4:3, even, from the smallest to the
// largest.
bool parse_size(const std::string& text, uint32_t& width, uint32_t& height) {
    // The first 'x' splits width from height. Only if there is none does the multiplication sign
    // count, and skip becomes its length in bytes, because that sign is more than one byte in
    // UTF-8. An uppercase X is not accepted.
    size_t split = text.find('x');
    size_t skip = 1;
    if (split == std::string::npos) {
        split = text.find("\u00d7");
        skip = std::strlen("\u00d7");
    }
    if (split == std::string::npos) return false;
    // Width and height are each checked against their own bounds before the ratio test. For
    // "1280x960", 1280 * 3 = 3840 = 960 * 4 and both are even, so it passes. "1000x750" fails the
    // 4:3 test, because 3000 is not 3000 * 4 / 3.
    if (!parse_number(text.substr(0, split), uint32_t(kSmallest.width), uint32_t(kLargest.width), width) ||
        !parse_number(text.substr(split + skip), uint32_t(kSmallest.height), uint32_t(kLargest.height), height))
        return false;
    // H.264 in 4:2:0 wants even sizes.
    return width * 3 == height * 4 && width % 2 == 0 && height % 2 == 0;
}

// The only values --preset accepts. They are matched exactly and case-sensitively.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                "medium",    "slow",      "slower",   "veryslow"};

}  // namespace

const char* default_output(Format f) {
    switch (f) {
        case Format::mp4: return "demo.mp4";
        case Format::lossless: return "demo.mkv";
        case Format::png: return "demo-frames";
    }
    // Reached only for a value outside the three enumerators. It falls back to the mp4 name.
    return "demo.mp4";
}

// The default head start and the largest --size are built from the same constants the parser uses,
// so the help text stays in step with the checks.
std::string help_text() {
    return std::string() +
        "Usage: demo-capture [options]\n"
        "\n"
        "Renders the demo offline, frame by frame, on the headless backend and writes it as a\n"
        "video with its music. Needs the ffmpeg program on PATH (Debian: apt-get install ffmpeg).\n"
        "\n"
        "Flashing lights: from 42 s on the video flashes to black up to 4 times a second.\n"
        "\n"
        "  -o, --output PATH      where to write (default demo.mp4, demo.mkv or demo-frames);\n"
        "                         an existing file is replaced, a PNG folder must not exist yet\n"
        "  -f, --format NAME      mp4       H.264 (yuv420p) with the music as AAC (default)\n"
        "                         lossless  FFV1 (RGB) with the music as FLAC, in Matroska\n"
        "                         png       a folder of frame_00000.png, ... (numbered from the\n"
        "                                   first frame written), times.txt (each frame's scene\n"
        "                                   time in ms) and audio.wav (8-bit mono, 44,100 Hz)\n"
        "  -r, --fps N            frames per second, 1 to 240 (default 60)\n"
        "      --head-start MS    how far the music runs ahead of the pictures, 0 to 10000 ms\n"
        "                         (default " + std::to_string(kDefaultHeadStartMs) + " ms: the live program starts the song\n"
        "                         before its visual clock by the time its last start-up\n"
        "                         steps take, 26 to 48 ms measured with PulseAudio)\n"
        "      --start MS         first scene time to write (default 0)\n"
        "      --end MS           last scene time to write (default 82000, the demo's end)\n"
        "      --scale N          1 (640x480, default), 2 (1280x960) or 3 (1920x1440)\n"
        "      --size WxH         the output's size instead: 4:3, even, up to " +
        std::to_string(kLargest.width) + "x" + std::to_string(kLargest.height) + "\n"
        "      --filter NAME      upscale filter: nearest (default) or smooth (bicubic)\n"
        "      --sharp            draw the picture at the output's size (glyphs rasterized at\n"
        "                         it) instead of scaling the 640x480 picture up\n"
        "      --preset NAME      x264 speed preset for mp4 (default superfast)\n"
        "      --crf N            x264 quality for mp4, 0 to 51, lower is better (default 18)\n"
        "  -h, --help             this text\n"
        "\n"
        "Frame k shows scene time floor(k * 1000 / fps) ms, as the live millisecond clock would,\n"
        "for every k up to the last time <= 82000 ms (at 60 fps: 4,921 frames, 82.02 s). Every\n"
        "frame from 0 ms on is rendered, also before --start, so trails, zooms and the cube\n"
        "swarm are as they would be live at that frame rate; only those in the range are\n"
        "written. The trails fade once per frame, so their length depends on the frame rate.\n"
        "The music under the written frames is the song from (first frame's time + head start)\n"
        "on, exactly as long as the frames last. The same options give the same PNG and WAV\n"
        "bytes. Nothing is left under the output name unless the whole capture succeeded.\n"
        "\n"
        "Exit status: 0 written, 1 failed (ffmpeg missing or failing, output not writable),\n"
        "2 bad options, 130 interrupted.\n";
}

// Arguments are read left to right, and a repeated option keeps its last value. The first bad
// argument stops parsing with `error` set, and fields that were never given keep their Options
// defaults. --help only sets a flag, so a bad option after it still makes this return false.
bool parse_options(int argc, char** argv, Options& out, std::string& error) {
    bool scale_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        // Only long options may carry "=value". A short option takes its value from the next
        // argument, so "-o=x" is reported as an unknown option.
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                has_value = true;
            }
        }
        // "--help=anything" also lands here once split, and its value is ignored.
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            continue;
        }
        // "--sharp=1" does not match here. It is not in kTakesValue either, so it fails as an
        // unknown option.
        if (arg == "--sharp" && !has_value) {
            out.sharp = true;
            continue;
        }
        static const char* const kTakesValue[] = {"-o", "--output", "-f", "--format", "-r", "--fps",
                                                  "--head-start", "--start", "--end", "--scale",
                                                  "--size", "--filter", "--preset", "--crf"};
        bool known = false;
        for (const char* name : kTakesValue) known = known || arg == name;
        if (!known) {
            error = "unknown option '" + std::string(argv[i]) + "' (see --help)";
            return false;
        }
        // The next argument is taken as the value even when it starts with a dash, so "-o -r"
        // writes to a file named "-r".
        if (!has_value) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }

        bool ok = true;
        if (arg == "-o" || arg == "--output") {
            // An empty path is rejected, whether it came from "--output=" or from an empty next
            // argument.
            ok = !value.empty();
            out.output = value;
        } else if (arg == "-f" || arg == "--format") {
            // "mkv" is accepted as another name for the lossless format.
            if (value == "mp4") out.format = Format::mp4;
            else if (value == "lossless" || value == "mkv") out.format = Format::lossless;
            else if (value == "png") out.format = Format::png;
            else ok = false;
        } else if (arg == "-r" || arg == "--fps") {
            ok = parse_number(value, 1, kMaxFps, out.fps);
        } else if (arg == "--head-start") {
            ok = parse_number(value, 0, 10000, out.head_start_ms);
        } else if (arg == "--start") {
            // --start must lie inside the script. --end is only bounded by the nine-digit limit,
            // so a later end is accepted here.
            ok = parse_number(value, 0, kScriptEnd, out.start_ms);
        } else if (arg == "--end") {
            ok = parse_number(value, 0, 999999999, out.end_ms);
        } else if (arg == "--scale") {
            // scale_given is recorded so that a conflict with --size can be reported after the
            // loop, whichever came first. An explicit "--scale 1" also counts.
            ok = parse_number(value, 1, 3, out.scale);
            scale_given = true;
        } else if (arg == "--size") {
            ok = parse_size(value, out.width, out.height);
        } else if (arg == "--filter") {
            // Any value other than nearest or smooth is rejected. A valid "nearest" leaves smooth
            // false.
            ok = value == "nearest" || value == "smooth";
            out.smooth = value == "smooth";
        } else if (arg == "--preset") {
            // The preset must match one of kPresets exactly.
            ok = false;
            for (const char* p : kPresets) ok = ok || value == p;
            out.preset = value;
        } else if (arg == "--crf") {
            ok = parse_number(value, 0, 51, out.crf);
        }
        // The message names the option without any "=value" part, and quotes the value as given.
        if (!ok) {
            error = "bad value '" + value + "' for " + arg + " (see --help)";
            return false;
        }
    }
    // Checked only after the whole loop, so --start and --end may come in either order. Equal
    // times pass.
    if (out.start_ms > out.end_ms) {
        error = "--start is after --end";
        return false;
    }
    if (scale_given && out.width != 0) {
        error = "--scale and --size both give the size; use one";
        return false;
    }
    // With no --size, the size is the platform picture times the scale. For example, --scale 2
    // doubles both sides, giving 1280x960 per the help.
    if (out.width == 0) {
        out.width = platform::kPictureWidth * out.scale;
        out.height = platform::kPictureHeight * out.scale;
    }
    return true;
}

}  // namespace capture
