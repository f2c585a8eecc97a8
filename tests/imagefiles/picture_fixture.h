// Shared by the picture tests: seeded pictures, files made by ImageMagick from them, and
// the reference decodes of libpng's simplified interface and TurboJPEG that our decoders
// are compared with.
#pragma once
#include "foundation/err.h"
#include "imagefiles/picture.h"
#include "imagefiles/picture_kernels.h"
#include "include/engine_state.h"
#include "tests/imagefiles/memory_file.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace imgtest {

// A picture record that frees its buffer.
struct Picture : ImgPicture {
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { Img_FreePicture(this); }

    // The picture's bytes without the spare row.
    std::string Bytes() const
    {
        if (!pixels) return {};
        return std::string(reinterpret_cast<const char*>(pixels), static_cast<size_t>(width) * height * 4);
    }
    // Fills the record with a copy of `bgra`.
    void Set(int32_t w, int32_t h, const std::string& bgra, uint8_t alpha)
    {
        pixels = Img_AllocPixels(pixels, w, h, nullptr);
        width = w;
        height = h;
        hasAlpha = alpha;
        std::copy(bgra.begin(), bgra.end(), pixels);
    }
};

enum class Alpha { Opaque, Mixed };

// B, G, R, A bytes of a picture with smooth areas, edges and noise, so that every codec
// has something to do; Mixed alpha holds 0, 255 and values between.
inline std::string SeededBgra(int32_t w, int32_t h, uint32_t seed, Alpha alpha = Alpha::Mixed)
{
    std::mt19937 rng(seed);
    std::string out(static_cast<size_t>(w) * h * 4, '\0');
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = reinterpret_cast<uint8_t*>(&out[(static_cast<size_t>(y) * w + x) * 4]);
            bool edge = ((x / 7) + (y / 5)) % 3 == 0;
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
            p[1] = static_cast<uint8_t>(edge ? 230 : y * 255 / std::max(1, h - 1));
            p[2] = static_cast<uint8_t>((x * 3 + y * 5) ^ (rng() & 15));
            uint8_t a = 255;
            if (alpha == Alpha::Mixed) {
                int kind = (x + 2 * y) % 7;
                a = kind == 0 ? 0 : kind == 1 ? static_cast<uint8_t>(rng()) : 255;
            }
            p[3] = a;
        }
    return out;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a PAM that ImageMagick reads: RGB or RGB_ALPHA, or with `grey` GRAYSCALE or
// GRAYSCALE_ALPHA taking the green bytes.
inline void WritePam(const std::filesystem::path& path, int32_t w, int32_t h, const std::string& bgra,
                     bool alpha, bool grey = false)
{
    const int depth = (grey ? 1 : 3) + (alpha ? 1 : 0);
    const std::string tuple = std::string(grey ? "GRAYSCALE" : "RGB") + (alpha ? "_ALPHA" : "");
    std::string out = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) + "\nDEPTH " +
                      std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " + tuple + "\nENDHDR\n";
    for (size_t i = 0; i < bgra.size(); i += 4) {
        if (grey) {
            out += bgra[i + 1];
        } else {
            out += bgra[i + 2];
            out += bgra[i + 1];
            out += bgra[i];
        }
        if (alpha) out += bgra[i + 3];
    }
    std::ofstream(path, std::ios::binary) << out;
}

// Runs ImageMagick's convert with `arguments` (already quoted where needed); true on success.
inline bool Convert(const std::string& arguments)
{
    std::string command = "convert " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Files made once for a test suite, in a temporary folder of their own.
class MadeFiles {
public:
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
    // Runs convert with `arguments` and the path of `name` as its output; a format prefix
    // ending the arguments ("PNG8:") joins the path.
    void Make(const std::string& name, const std::string& arguments)
    {
        made_[name] = Convert(arguments + (arguments.ends_with(':') ? "" : " ") + Path(name));
    }
    // The bytes of a file made here (a failure when convert did not make it).
    std::string File(const std::string& name)
    {
        EXPECT_TRUE(made_[name]) << "ImageMagick did not make " << name;
        return ReadBytes(dir_.path() / name);
    }
    const std::filesystem::path& Dir() const { return dir_.path(); }
    // The pixels ImageMagick reads from a made file (`frame` for one image of several) as B,
    // G, R, A bytes; empty when it cannot read it.
    std::string MagickBgra(const std::string& name, int frame = -1)
    {
        const std::string out = Path(name + ".rgba");
        const std::string in = Path(name) + (frame >= 0 ? "[" + std::to_string(frame) + "]" : "");
        if (!Convert("'" + in + "' -depth 8 RGBA:" + out)) return {};
        std::string bgra = ReadBytes(out);
        for (size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
        return bgra;
    }

private:
    qvtest::TempDir dir_;
    std::map<std::string, bool> made_;
};

// Base of the suites over made files: `files_` lives from SetUpTestSuite to the end.
template <class Suite> class MadeFilesTest : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        delete files_;
        files_ = nullptr;
    }
    static std::string File(const std::string& name) { return files_->File(name); }
    static inline MadeFiles* files_ = nullptr;
};

// Chunks that would make the files depend on the clock or the colour-managed path.
inline const char* PNG_PLAIN =
    "-define png:exclude-chunks=date,time,tIME,gAMA,cHRM,sRGB,bKGD,iCCP,pHYs,tEXt,zTXt,vpAg";

struct Reference {
    bool ok = false;
    int32_t width = 0, height = 0;
    std::string bgra;
};

// libpng's simplified read to B, G, R, A; 16-bit samples taken as sRGB-encoded like 8-bit
// ones, so no linear-light conversion comes in between.
inline Reference ReferencePng(const std::string& file)
{
    Reference ref;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return ref;
    image.format = PNG_FORMAT_BGRA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    ref.bgra.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, ref.bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        return ref;
    }
    ref.ok = true;
    ref.width = static_cast<int32_t>(image.width);
    ref.height = static_cast<int32_t>(image.height);
    return ref;
}

// TurboJPEG's decode to B, G, R, A (accurate DCT, smooth upsampling: its defaults).
inline Reference ReferenceJpeg(const std::string& file)
{
    Reference ref;
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, sampling = 0, colourspace = 0;
    auto* data = reinterpret_cast<const unsigned char*>(file.data());
    if (tjDecompressHeader3(handle, data, file.size(), &w, &h, &sampling, &colourspace) == 0) {
        ref.bgra.resize(static_cast<size_t>(w) * h * 4);
        if (tjDecompress2(handle, data, file.size(), reinterpret_cast<unsigned char*>(ref.bgra.data()), w, 0,
                          h, TJPF_BGRA, 0) == 0) {
            ref.ok = true;
            ref.width = w;
            ref.height = h;
        }
    }
    tjDestroy(handle);
    return ref;
}

// Runs `body` once with each set of picture kernels the processor has, and leaves the
// packed set installed.
template <class F> void WithEachKernelSet(F body)
{
    for (int level : {0, 1}) {
        if (Img_SelectKernels(level) != level) continue;
        body(level);
    }
    Img_SelectKernels(1);
}

// Texts of the plain message boxes shown (empty caption); the error dialog, which shows once
// per run with its own caption, is left out.
inline std::vector<std::string> BoxTexts(const qvtest::ReportCapture& capture)
{
    std::vector<std::string> texts;
    for (const auto& box : capture.boxes())
        if (box.caption.empty()) texts.push_back(box.text);
    return texts;
}

// Loads `bytes` as a file of `type` over a picture that holds one known pixel: the load
// must fail with exactly the reports `codes` and leave the picture as it was.
inline void ExpectRefused(const char* what, const std::string& bytes, uint8_t type,
                          const std::vector<int>& codes)
{
    qvtest::ReportCapture capture;
    g_stopFlag = 0;
    Picture picture;
    picture.Set(1, 1, "\x01\x02\x03\x04", 1);
    const uint8_t* buffer = picture.pixels;
    EXPECT_EQ(MemoryFile(bytes, type).Load(&picture), -1) << what;
    EXPECT_EQ(picture.pixels, buffer) << what;
    EXPECT_EQ(picture.Bytes(), "\x01\x02\x03\x04") << what;
    EXPECT_EQ(picture.hasAlpha, 1) << what;
    EXPECT_EQ(capture.codes(), codes) << what;
    g_stopFlag = 0;
}

// Position of the first differing pixel, or -1.
inline long FirstDifference(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<long>(i / 4);
    return a.size() == b.size() ? -1 : static_cast<long>(n / 4);
}

} // namespace imgtest
