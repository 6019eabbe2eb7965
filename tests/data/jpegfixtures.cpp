// Writes the JPEG fixtures of tst_jpegdecoder into the current directory, or with --fuzz-seeds the
// extra seeds of fuzz/corpus/jpeg (files at the size and work limits, every colour space). The files
// are kept in the repository; run this only to remake them:
//   c++ -std=c++20 jpegfixtures.cpp -ljpeg -o /tmp/jpegfixtures && /tmp/jpegfixtures
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

using Bytes = std::vector<unsigned char>;
using Pixel = std::function<void(int x, int y, unsigned char *out)>;

struct Options
{
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE inSpace = JCS_RGB;
    J_COLOR_SPACE stored = JCS_UNKNOWN; // libjpeg's default for inSpace
    bool progressive = false;
    bool arithmetic = false;
    unsigned restartInterval = 0;
    int lumaWidth = 0; // horizontal sampling of the first component, when set
    bool fullChroma = false;
    std::vector<jpeg_scan_info> scans = {};
};

static Bytes compress(const Options &o, const Pixel &pixel)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = o.width;
    c.image_height = o.height;
    c.input_components = o.components;
    c.in_color_space = o.inSpace;
    jpeg_set_defaults(&c);
    if (o.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&c, o.stored);
    jpeg_set_quality(&c, 90, TRUE);
    c.arith_code = o.arithmetic;
    c.restart_interval = o.restartInterval;
    if (o.lumaWidth)
        c.comp_info[0].h_samp_factor = o.lumaWidth;
    if (o.fullChroma)
        for (int i = 0; i < c.num_components; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (o.progressive)
        jpeg_simple_progression(&c);
    if (!o.scans.empty()) {
        c.scan_info = o.scans.data();
        c.num_scans = int(o.scans.size());
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(o.width) * o.components);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < o.width; ++x)
            pixel(x, int(c.next_scanline), &row[size_t(x) * o.components]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

static size_t findMarker(const Bytes &b, unsigned char marker)
{
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker)
            return i;
    std::fprintf(stderr, "marker %02x not found\n", marker);
    std::exit(1);
}

static void setSize(Bytes &b, unsigned width, unsigned height)
{
    size_t sof = findMarker(b, 0xC0);
    b[sof + 5] = height >> 8;
    b[sof + 6] = height & 0xFF;
    b[sof + 7] = width >> 8;
    b[sof + 8] = width & 0xFF;
}

static void write(const std::string &name, const Bytes &b)
{
    FILE *f = std::fopen(name.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    std::printf("%s: %zu bytes\n", name.c_str(), b.size());
}

static void quadrants(int x, int y, unsigned char *out)
{
    static const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::memcpy(out, colours[(y >= 16 ? 2 : 0) + (x >= 32 ? 1 : 0)], 3);
}

// A progressive colour file of 8 x 8 pixels with exactly `total` scans: one DC scan, then the AC
// coefficients of each component one at a time, each refined in as many passes as the count needs.
static Bytes withScans(int total)
{
    Options o{.width = 8, .height = 8, .fullChroma = true};
    o.scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    const int slots = 3 * 63;
    const int ac = total - 1;
    for (int slot = 0; slot < slots; ++slot) {
        const int passes = ac / slots + (slot < ac % slots ? 1 : 0);
        const int comp = slot / 63;
        const int coef = 1 + slot % 63;
        for (int p = 0; p < passes; ++p) {
            const int ah = p == 0 ? 0 : passes - p;
            const int al = passes - p - 1;
            o.scans.push_back({1, {comp, 0, 0, 0}, coef, coef, ah, al});
        }
    }
    return compress(o, [](int x, int y, unsigned char *out) {
        out[0] = static_cast<unsigned char>(x * 30);
        out[1] = static_cast<unsigned char>(y * 30);
        out[2] = 128;
    });
}

// `jpeg` with its last scan written `extra` more times before the end marker.
static Bytes withLastScanRepeated(const Bytes &b, int extra)
{
    size_t scan = 0;
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA)
            scan = i;
    const size_t end = b.size() - 2;
    Bytes out(b.begin(), b.begin() + end);
    for (int i = 0; i < extra; ++i)
        out.insert(out.end(), b.begin() + scan, b.begin() + end);
    out.insert(out.end(), b.begin() + end, b.end());
    return out;
}

static void fuzzSeeds()
{
    Bytes small = compress({.width = 61, .height = 45}, quadrants);
    setSize(small, 16384, 16384);
    write("at-pixel-limit-16384x16384.jpg", small);
    setSize(small, 16385, 16384);
    write("over-pixel-limit-16385x16384.jpg", small);
    setSize(small, 60000, 60000);
    write("claims-60000x60000.jpg", small);
    // 64 x 64 greyscale, progressive: 18368 of 30720 units of work, each repeat of its last scan
    // 5056 more.
    const Bytes grey = compress({.width = 64, .height = 64, .components = 1, .inSpace = JCS_GRAYSCALE,
                                 .progressive = true},
                                [](int x, int y, unsigned char *out) { *out = static_cast<unsigned char>(x ^ y); });
    write("at-work-limit-progressive.jpg", withLastScanRepeated(grey, 2));
    write("over-work-limit-progressive.jpg", withLastScanRepeated(grey, 3));
    const auto inks = [](int x, int y, unsigned char *out) {
        out[0] = static_cast<unsigned char>(x * 4);
        out[1] = static_cast<unsigned char>(y * 4);
        out[2] = 0;
        out[3] = 255;
    };
    write("ycck.jpg", compress({.width = 32, .height = 32, .components = 4, .inSpace = JCS_CMYK, .stored = JCS_YCCK},
                               inks));
    write("cmyk-progressive.jpg",
          compress({.width = 32, .height = 32, .components = 4, .inSpace = JCS_CMYK, .progressive = true}, inks));
    write("restart-every-mcu.jpg", compress({.width = 61, .height = 45, .restartInterval = 1}, quadrants));
    write("arithmetic-progressive.jpg",
          compress({.width = 61, .height = 45, .progressive = true, .arithmetic = true}, quadrants));
    write("luma-sampled-4x1.jpg", compress({.width = 61, .height = 45, .lumaWidth = 4}, quadrants));
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--fuzz-seeds") == 0) {
        fuzzSeeds();
        return 0;
    }
    const Bytes baseline = compress({.width = 61, .height = 45}, quadrants);
    write("quadrants-61x45.jpg", baseline);
    write("quadrants-progressive.jpg", compress({.width = 61, .height = 45, .progressive = true}, quadrants));
    write("gray-100.jpg", compress({.width = 24, .height = 16, .components = 1, .inSpace = JCS_GRAYSCALE},
                                   [](int, int, unsigned char *out) { *out = 100; }));

    const std::string text = "\x89PNG\r\n\x1a\nThis file is not a JPEG picture.\n";
    write("not-a-jpeg.jpg", Bytes(text.begin(), text.end()));
    write("empty.jpg", {});

    const size_t sos = findMarker(baseline, 0xDA);
    write("truncated-before-scan.jpg", Bytes(baseline.begin(), baseline.begin() + sos));

    const Bytes square = compress({.width = 64, .height = 64},
                                  [](int x, int y, unsigned char *out) { quadrants(x, y / 2, out); });
    const size_t squareScan = findMarker(square, 0xDA);
    write("truncated-after-header.jpg",
          Bytes(square.begin(), square.begin() + squareScan + (square.size() - squareScan) / 4));
    Bytes corrupt = square;
    for (size_t i = squareScan + (corrupt.size() - squareScan) / 2;
         i < squareScan + (corrupt.size() - squareScan) / 2 + 16; ++i)
        corrupt[i] = corrupt[i] == 0xFF ? 0x00 : 0xFF;
    write("corrupt-scan-data.jpg", corrupt);
    Bytes junk(square.begin(), square.end() - 2); // without its EOI marker
    const unsigned char badTable[] = {0xFF, 0xDB, 0x00, 0x43, 0x0F};
    junk.insert(junk.end(), badTable, badTable + sizeof badTable);
    junk.resize(junk.size() + 64, 0x01);
    write("bad-table-after-image.jpg", junk);

    Bytes big = baseline;
    setSize(big, 30000, 30000);
    write("too-big-header.jpg", big);
    Bytes claims = baseline;
    setSize(claims, 60000, 60000);
    write("claims-60000x60000.jpg", claims);
    Bytes overMax = baseline;
    setSize(overMax, 65535, 16);
    write("over-max-dimension.jpg", overMax);
    Bytes zero = baseline;
    setSize(zero, 0, 45);
    write("zero-width-header.jpg", zero);

    write("thousand-scans-progressive.jpg", withScans(1000));
    write("many-scans-progressive.jpg", withScans(1001));

    const Options cmyk{.width = 16, .height = 16, .components = 4, .inSpace = JCS_CMYK};
    write("cmyk.jpg", compress(cmyk, [](int, int, unsigned char *out) { std::memset(out, 40, 4); }));
    return 0;
}
