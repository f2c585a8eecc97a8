// Faces listed by fontconfig and glyphs rendered by FreeType into 1-bit bitmaps, placed and
// sized by the Windows cell rules (see glyph_font.h). Rendering is FreeType's monochrome
// rasteriser with its hinting: what a 1-bit device context gets on Windows, never
// anti-aliased.
#include "platform/glyph_font.h"

#include "platform/glyph_ink.h"
#include "platform/library.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace {

// FreeType and fontconfig are loaded by the first use of either (the list's thread, as a
// rule), not with the program: their loading and relocation is then off the start-up's path.
// They stay loaded for the rest of the process. Every function is called through this table.
#define PLAT_FONT_FUNCTIONS(FT, FC)                                                                          \
    FT(FT_Done_Face) FT(FT_Get_Char_Index) FT(FT_Get_Sfnt_Table) FT(FT_Init_FreeType)                        \
    FT(FT_Load_Glyph) FT(FT_New_Face) FT(FT_Render_Glyph) FT(FT_Select_Size) FT(FT_Set_Pixel_Sizes)          \
    FC(FcCharSetAddChar) FC(FcCharSetCreate) FC(FcCharSetDestroy) FC(FcCharSetHasChar)                       \
    FC(FcConfigDestroy) FC(FcConfigGetCurrent) FC(FcConfigSetCurrent) FC(FcConfigSubstitute)                 \
    FC(FcDefaultSubstitute) FC(FcFini) FC(FcFontList) FC(FcFontSetDestroy) FC(FcFontSort)                    \
    FC(FcInitLoadConfigAndFonts) FC(FcLangSetHasLang) FC(FcObjectSetBuild) FC(FcObjectSetDestroy)            \
    FC(FcPatternAddCharSet) FC(FcPatternAddString) FC(FcPatternCreate) FC(FcPatternDestroy)                  \
    FC(FcPatternGetCharSet) FC(FcPatternGetInteger) FC(FcPatternGetLangSet) FC(FcPatternGetString)

struct FontApi {
#define PLAT_FONT_MEMBER(name) decltype(&::name) name;
    PLAT_FONT_FUNCTIONS(PLAT_FONT_MEMBER, PLAT_FONT_MEMBER)
#undef PLAT_FONT_MEMBER
};
FontApi F = {}; // filled once by FontLibrariesLoaded, read only after it answered true

// The interface versions Debian's libraries have kept for many releases.
constexpr char FREETYPE_SONAME[] = "libfreetype.so.6";
constexpr char FONTCONFIG_SONAME[] = "libfontconfig.so.1";

std::string s_loadFailure;
std::atomic<bool> s_loadFailureTold{false};

bool FontLibrariesLoaded()
{
    static const bool loaded = [] {
        // Never closed, not even by the exit's destructors: fontconfig's own end runs at exit.
        static PlatLibrary* const libraries = new PlatLibrary[2];
        PlatLibrary& freetype = libraries[0];
        PlatLibrary& fontconfig = libraries[1];
        if (!freetype.OpenInstalled(FREETYPE_SONAME)) {
            s_loadFailure = std::string(FREETYPE_SONAME) + ": " + freetype.Error();
            return false;
        }
        if (!fontconfig.OpenInstalled(FONTCONFIG_SONAME)) {
            s_loadFailure = std::string(FONTCONFIG_SONAME) + ": " + fontconfig.Error();
            return false;
        }
        const char* missing = nullptr;
#define PLAT_FONT_RESOLVE_IN(library, name) Plat_ResolveFunction(library, #name, F.name, missing);
#define PLAT_FONT_RESOLVE_FT(name) PLAT_FONT_RESOLVE_IN(freetype, name)
#define PLAT_FONT_RESOLVE_FC(name) PLAT_FONT_RESOLVE_IN(fontconfig, name)
        PLAT_FONT_FUNCTIONS(PLAT_FONT_RESOLVE_FT, PLAT_FONT_RESOLVE_FC)
#undef PLAT_FONT_RESOLVE_FC
#undef PLAT_FONT_RESOLVE_FT
#undef PLAT_FONT_RESOLVE_IN
        if (missing) {
            s_loadFailure = std::string(missing) + " is missing";
            F = FontApi{};
            return false;
        }
        return true;
    }();
    return loaded;
}

} // namespace

namespace {

// The Windows faces games name, and the family that stands in for each.
struct Alias {
    const char* name; // code page 932
    const char* family;
    uint8_t pitch;
};
const Alias ALIASES[] = {
    {"ＭＳ ゴシック", "IPAGothic", PLAT_PITCH_FIXED},
    {"ＭＳ Ｐゴシック", "IPAPGothic", PLAT_PITCH_VARIABLE},
    {"ＭＳ 明朝", "IPAMincho", PLAT_PITCH_FIXED},
    {"ＭＳ Ｐ明朝", "IPAPMincho", PLAT_PITCH_VARIABLE},
};

// One FreeType library for the process; faces are created and freed under its lock, as
// FreeType asks, and each face is then used by one font object only.
std::mutex g_ftLock;
FT_Library g_ft = nullptr;

FT_Library Library()
{
    if (!g_ft && F.FT_Init_FreeType(&g_ft) != 0) g_ft = nullptr;
    return g_ft;
}

// fontconfig's caches are given back at exit. Registered once, before any thread of ours
// can be using fontconfig, so that the wait for the list's thread (registered after it)
// comes first at exit.
void FinishFontconfigAtExit()
{
    static const bool registered = [] {
        std::atexit([] {
            if (F.FcFini) F.FcFini();
        });
        return true;
    }();
    (void)registered;
}

FcConfig* Config()
{
    // The process's current configuration.
    static FcConfig* config = [] {
        FinishFontconfigAtExit();
        FcConfig* c = F.FcInitLoadConfigAndFonts();
        if (c && F.FcConfigSetCurrent(c)) F.FcConfigDestroy(c); // the current one holds it now
        return F.FcConfigGetCurrent();
    }();
    return config;
}

// The thread Plat_FontFacesPrefetch starts, joined by the first to want the list or at exit.
std::mutex s_prefetchLock;
std::thread s_prefetch;

void JoinPrefetch()
{
    std::lock_guard<std::mutex> g(s_prefetchLock);
    if (s_prefetch.joinable()) s_prefetch.join();
}

// The name in code page 932, or "" when some character has no code there.
std::string StrictCp932(const std::string& utf8)
{
    std::string cp932 = Plat_Utf8ToCp932(utf8);
    return Plat_Cp932ToUtf8(cp932) == utf8 ? cp932 : std::string();
}

std::vector<PlatFontFace> ListFaces()
{
    struct Family {
        uint8_t japanese = 0;
        uint8_t pitch = PLAT_PITCH_VARIABLE; // the first style listed decides
        bool seen = false;
    };
    std::map<std::string, Family> families; // by UTF-8 family name
    const bool loaded = FontLibrariesLoaded();
    FcPattern* pattern = loaded ? F.FcPatternCreate() : nullptr;
    FcObjectSet* objects = loaded ? F.FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_SPACING, nullptr) : nullptr;
    FcFontSet* set = (pattern && objects) ? F.FcFontList(Config(), pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* family = nullptr;
        if (F.FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) continue;
        FcLangSet* langs = nullptr;
        const bool japanese = F.FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
                              F.FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
        int spacing = FC_PROPORTIONAL;
        F.FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        Family& face = families[reinterpret_cast<const char*>(family)];
        face.japanese |= japanese ? 1 : 0;
        if (!face.seen) face.pitch = spacing == FC_PROPORTIONAL ? PLAT_PITCH_VARIABLE : PLAT_PITCH_FIXED;
        face.seen = true;
    }
    if (set) F.FcFontSetDestroy(set);
    if (objects) F.FcObjectSetDestroy(objects);
    if (pattern) F.FcPatternDestroy(pattern);

    std::vector<PlatFontFace> faces;
    for (const Alias& alias : ALIASES)
        if (families.count(alias.family)) faces.push_back({alias.name, 1, alias.pitch});
    std::vector<PlatFontFace> others;
    for (auto& [family, face] : families) {
        std::string name = StrictCp932(family);
        if (name.empty()) continue;
        others.push_back({name, face.japanese, face.pitch});
    }
    std::sort(others.begin(), others.end(),
              [](const PlatFontFace& a, const PlatFontFace& b) { return a.name < b.name; });
    faces.insert(faces.end(), others.begin(), others.end());
    if (faces.empty()) faces.push_back({ALIASES[0].name, 1, ALIASES[0].pitch});
    return faces;
}

// A face file fontconfig found: the path and the face index inside it.
struct FaceFile {
    std::string path;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
};

// The file of the family's face closest to the weight asked for, upright styles first.
bool FindFamilyFile(const std::string& family, bool bold, FaceFile* out)
{
    if (!FontLibrariesLoaded()) return false;
    FcPattern* pattern = F.FcPatternCreate();
    if (!pattern) return false;
    F.FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = F.FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = objects ? F.FcFontList(Config(), pattern, objects) : nullptr;
    const int want = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    int best = -1;
    long bestScore = 0;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* file = nullptr;
        if (F.FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        F.FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        F.FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        const long score = std::labs(static_cast<long>(weight - want)) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
            out->path = reinterpret_cast<const char*>(file);
            out->index = 0;
            F.FcPatternGetInteger(font, FC_INDEX, 0, &out->index);
            out->weight = weight;
        }
    }
    if (set) F.FcFontSetDestroy(set);
    if (objects) F.FcObjectSetDestroy(objects);
    F.FcPatternDestroy(pattern);
    return best >= 0;
}

// The installed face fontconfig ranks first among those that have the character,
// Japanese faces preferred.
bool FindFallbackFile(uint32_t ch, FaceFile* out)
{
    if (!FontLibrariesLoaded()) return false;
    FcPattern* pattern = F.FcPatternCreate();
    FcCharSet* chars = F.FcCharSetCreate();
    bool found = false;
    if (pattern && chars) {
        F.FcCharSetAddChar(chars, ch);
        F.FcPatternAddCharSet(pattern, FC_CHARSET, chars);
        F.FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        F.FcConfigSubstitute(Config(), pattern, FcMatchPattern);
        F.FcDefaultSubstitute(pattern);
        FcResult result;
        FcFontSet* sorted = F.FcFontSort(Config(), pattern, FcTrue, nullptr, &result);
        for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            if (F.FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                !F.FcCharSetHasChar(has, ch) ||
                F.FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            out->path = reinterpret_cast<const char*>(file);
            out->index = 0;
            F.FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &out->index);
            found = true;
        }
        if (sorted) F.FcFontSetDestroy(sorted);
    }
    if (chars) F.FcCharSetDestroy(chars);
    if (pattern) F.FcPatternDestroy(pattern);
    return found;
}

// A FreeType face sized so that its Windows cell is `cellHeight` pixels.
class SizedFace {
public:
    ~SizedFace()
    {
        std::lock_guard<std::mutex> lock(g_ftLock);
        if (face_) F.FT_Done_Face(face_);
    }

    bool Open(const FaceFile& file, int32_t cellHeight)
    {
        {
            std::lock_guard<std::mutex> lock(g_ftLock);
            FT_Library library = Library();
            if (!library || F.FT_New_Face(library, file.path.c_str(), file.index, &face_) != 0) {
                face_ = nullptr;
                return false;
            }
        }
        // The cell of a Windows font: winAscent + winDescent of the OS/2 table, or the
        // horizontal header's ascender and descender where that table has none.
        long ascent = face_->ascender, descent = -face_->descender;
        const auto* os2 = static_cast<const TT_OS2*>(F.FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            ascent = os2->usWinAscent;
            descent = os2->usWinDescent;
        }
        const long units = ascent + descent > 0 ? ascent + descent : std::max<long>(face_->units_per_EM, 1);
        const long em = std::max<long>(face_->units_per_EM, 1);
        if (FT_IS_SCALABLE(face_)) {
            const long ppem = std::max<long>(1, (cellHeight * em + units / 2) / units);
            if (F.FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(ppem)) != 0) return false;
            ascent_ = static_cast<int32_t>((ascent * ppem + em / 2) / em);
        } else {
            if (face_->num_fixed_sizes <= 0 || F.FT_Select_Size(face_, 0) != 0) return false;
            ascent_ = static_cast<int32_t>(face_->size->metrics.ascender >> 6);
        }
        return true;
    }

    FT_Face face() const { return face_; }
    int32_t ascent() const { return ascent_; }

private:
    FT_Face face_ = nullptr;
    int32_t ascent_ = 0;
};

// The code points of a code page 932 text, as Windows draws it: bytes without a character
// there come out as "?".
std::vector<uint32_t> CodePoints(const char* text, size_t bytes)
{
    const std::string utf8 = Plat_Cp932ToUtf8(std::string_view(text, bytes));
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

} // namespace

struct PlatGlyphFont {
    SizedFace main;
    int32_t cellHeight = 0;
    int32_t embolden = 0; // pixels the ink is smeared to the right (synthetic bold)
    std::map<uint32_t, SizedFace*> fallbackFor;          // by character; null: none has it
    std::map<std::string, std::unique_ptr<SizedFace>> fallbacks; // by file
};

namespace {

const std::vector<PlatFontFace>& Faces()
{
    static const std::vector<PlatFontFace> faces = ListFaces();
    return faces;
}

} // namespace

std::string Plat_FontLibrariesFailure()
{
    if (FontLibrariesLoaded() || s_loadFailureTold.exchange(true)) return std::string();
    return s_loadFailure;
}

const std::vector<PlatFontFace>& Plat_FontFaces()
{
    JoinPrefetch();
    return Faces();
}

void Plat_FontFacesPrefetch()
{
    std::lock_guard<std::mutex> g(s_prefetchLock);
    static bool started = false;
    if (started) return;
    started = true;
    FinishFontconfigAtExit();
    std::atexit(JoinPrefetch);
    s_prefetch = std::thread([] { Faces(); });
}

PlatGlyphFont* Plat_OpenGlyphFont(const char* faceName, int32_t cellHeight, bool bold)
{
    if (!faceName || cellHeight < 1) return nullptr;
    std::string family = Plat_Cp932ToUtf8(faceName);
    for (const Alias& alias : ALIASES)
        if (std::strcmp(alias.name, faceName) == 0) family = alias.family;
    FaceFile file;
    if (!FindFamilyFile(family, bold, &file)) return nullptr;
    auto font = std::make_unique<PlatGlyphFont>();
    if (!font->main.Open(file, cellHeight)) return nullptr;
    font->cellHeight = cellHeight;
    font->embolden = bold && file.weight < FC_WEIGHT_DEMIBOLD ? 1 : 0;
    return font.release();
}

void Plat_CloseGlyphFont(PlatGlyphFont* font)
{
    delete font;
}

namespace {

// The face that draws `ch`: the font's own, or a fallback that has it (the font's own,
// whose missing-glyph box then shows, when none has).
const SizedFace& FaceFor(PlatGlyphFont* font, uint32_t ch, FT_UInt* glyph)
{
    *glyph = F.FT_Get_Char_Index(font->main.face(), ch);
    if (*glyph != 0 || ch < 0x20) return font->main;
    auto known = font->fallbackFor.find(ch);
    SizedFace* face = nullptr;
    if (known != font->fallbackFor.end()) {
        face = known->second;
    } else {
        FaceFile file;
        if (FindFallbackFile(ch, &file)) {
            const std::string key = file.path + "#" + std::to_string(file.index);
            auto& slot = font->fallbacks[key];
            if (!slot) {
                slot = std::make_unique<SizedFace>();
                if (!slot->Open(file, font->cellHeight)) slot.reset();
            }
            face = slot.get();
        }
        font->fallbackFor[ch] = face;
    }
    if (face) {
        *glyph = F.FT_Get_Char_Index(face->face(), ch);
        if (*glyph != 0) return *face;
    }
    *glyph = 0;
    return font->main;
}

} // namespace

void Plat_InkRow(uint8_t* row, int32_t width, const uint8_t* ink, int32_t inkWidth, int32_t left, int32_t smear)
{
    if (inkWidth <= 0) return;
    const int32_t bytes = (width + 7) / 8, inkBytes = (inkWidth + 7) / 8;
    // Destination byte q + m takes the ink's pixels 8m - shift .. 8m - shift + 7.
    const int32_t q = left >= 0 ? left / 8 : -((7 - left) / 8), shift = left - 8 * q;
    // The ink streams through `stream` a byte at a time, the earliest pixel highest. Smeared
    // byte k depends on ink bytes k - 2 .. k only (a smear of up to 16 pixels), so once byte k
    // is in, bits 15..0 of `smeared` are smeared bytes k - 1 and k, and destination byte q + k
    // takes its pixels from them. Two bytes of smear and one of shift run past the ink.
    uint64_t stream = 0;
    for (int32_t k = 0; k < inkBytes + 3; ++k) {
        uint32_t b = k < inkBytes ? ink[k] : 0;
        if (k == inkBytes - 1 && inkWidth % 8) b &= 0xFFu << (8 - inkWidth % 8);
        stream = stream << 8 | b;
        if (stream == 0) continue;
        uint64_t smeared = stream;
        for (int32_t e = 1; e <= smear; ++e) smeared |= stream >> e;
        auto byte = static_cast<uint8_t>(smeared >> shift);
        const int32_t at = q + k;
        if (byte == 0 || at < 0 || at >= bytes) continue;
        if (width - at * 8 < 8) byte &= static_cast<uint8_t>(0xFFu << (8 - (width - at * 8)));
        row[at] &= static_cast<uint8_t>(~byte);
    }
}

int32_t Plat_DrawGlyphText(PlatGlyphFont* font, const char* text, size_t bytes, uint8_t* bits, int32_t width,
                           int32_t height, int32_t rowBytes)
{
    if (!font || !text || !bits) return 0;
    int32_t pen = 0;
    const int32_t baseline = font->main.ascent();
    std::vector<uint8_t> grey;
    for (uint32_t ch : CodePoints(text, bytes)) {
        FT_UInt glyph = 0;
        const SizedFace& face = FaceFor(font, ch, &glyph);
        FT_Face ft = face.face();
        if (F.FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_MONO) != 0) continue;
        if (ft->glyph->format != FT_GLYPH_FORMAT_BITMAP && F.FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) != 0)
            continue;
        const FT_Bitmap& bm = ft->glyph->bitmap;
        const int32_t left = pen + ft->glyph->bitmap_left;
        const int32_t top = baseline - ft->glyph->bitmap_top;
        const auto columns = static_cast<int32_t>(bm.width);
        // Strikes of grey levels count as ink from half coverage up.
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) grey.assign(static_cast<size_t>(columns + 7) / 8, 0);
        for (unsigned r = 0; r < bm.rows; ++r) {
            const int32_t y = top + static_cast<int32_t>(r);
            if (y < 0 || y >= height) continue;
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                std::fill(grey.begin(), grey.end(), 0);
                for (int32_t col = 0; col < columns; ++col)
                    if (src[col] >= 128) grey[static_cast<size_t>(col / 8)] |= static_cast<uint8_t>(0x80u >> (col % 8));
                src = grey.data();
            } else if (bm.pixel_mode != FT_PIXEL_MODE_MONO) {
                continue;
            }
            Plat_InkRow(bits + static_cast<size_t>(y) * rowBytes, width, src, columns, left, font->embolden);
        }
        pen += static_cast<int32_t>((ft->glyph->advance.x + 32) >> 6) + font->embolden;
    }
    return pen;
}
