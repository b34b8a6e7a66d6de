// Test support on the headless backend. Runs on the test's main thread.
#include "tests/support/headless_demo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/headless/headless.h"
#include "runtime/runtime.h"
#include "tests/support/artifacts.h"

namespace test_support {
namespace {

// Set on first use and never cleared, so start_up runs once per process and every later test in
// that process inherits the demo's state.
bool started;
// One shared buffer: each read_picture call overwrites what the previous caller was handed.
uint8_t picture[kPictureWidth * kPictureHeight * 4];

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // reflected polynomial is XORed in only for odd values. This is the CRC-32 that PNG chunks
        // carry.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length field counts the body alone, while the CRC covers the four type bytes plus the body,
// as PNG lays a chunk out.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    put32(out, uint32_t(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, crc32(typed.data(), typed.size()));
}

}  // namespace

void start_headless_demo() {
    if (started) return;
    started = true;
    start_up();
}

bool render_at(uint32_t t) {
    start_headless_demo();
    return render_frame(t);
}

const uint8_t* read_picture() {
    headless::read_pixels(picture);
    return picture;
}

Rgb pixel_at(const uint8_t* rgba, int x, int y) {
    // Row y is counted from the bottom because the pixels come back in GL's bottom-up order.
    const uint8_t* p = rgba + (size_t(y) * kPictureWidth + size_t(x)) * 4;
    return {p[0], p[1], p[2]};
}

ScreenPoint project(double x, double y, double z) {
    const double pi = 3.14159265358979323846;
    // f is cot(55°), about 0.700. For example, the point (1, 0, -1) gives ndc_x = 0.700 / 1.333 =
    // 0.525, which lands at x ≈ 488 px, and (0, 0, -1) lands at the centre (320, 240).
    const double f = 1.0 / std::tan(110.0 / 2.0 * pi / 180.0);
    const double aspect = 4.0 / 3.0;
    const double ndc_x = f / aspect * x / -z;
    const double ndc_y = f * y / -z;
    return {(ndc_x + 1.0) * 0.5 * kPictureWidth, (ndc_y + 1.0) * 0.5 * kPictureHeight};
}

std::string save_png(const std::string& name, const uint8_t* rgba) {
    const std::filesystem::path path = artifact_folder() / (name + ".png");

    // Image rows top-down, each behind a filter byte 0, in stored (uncompressed) deflate blocks.
    std::vector<uint8_t> raw;
    // PNG stores the top row first, so GL's rows are walked in reverse, and alpha is dropped.
    for (int y = kPictureHeight - 1; y >= 0; --y) {
        raw.push_back(0);
        for (int x = 0; x < kPictureWidth; ++x) {
            const uint8_t* p = rgba + (size_t(y) * kPictureWidth + size_t(x)) * 4;
            raw.insert(raw.end(), {p[0], p[1], p[2]});
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // Stored blocks hold at most 65535 bytes each. Each block starts with a final-block flag set
    // only on the last one, then LEN and its one's complement, both little-endian.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    }
    // The zlib stream ends with the Adler-32 of the uncompressed bytes, written big-endian.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, kPictureWidth);
    put32(header, kPictureHeight);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    // If the file cannot be opened, nothing is written, but the path is still returned.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    return path.string();
}

double correlation(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Every fourth byte is alpha and is skipped, so n counts only RGB values within the
        // shorter picture.
        if (i % 4 == 3) continue;
        const double x = a[i], y = b[i];
        sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
        ++n;
    }
    const double cov = sab / n - sa / n * sb / n;
    const double va = saa / n - sa / n * sa / n, vb = sbb / n - sb / n * sb / n;
    return cov / std::sqrt(va * vb);
}

}  // namespace test_support
