// The demo game that ./run.sh starts when no game folder is named: a short tour of what the
// engine can do so far, told through message boxes and typed-out story text, with music and a
// sound effect. The build writes it into
// build/demo-game as a finished game ships (one pack), so the engine runs it like any
// player's game. It grows with the engine.
//
// Without a display every box goes to standard error and takes its default answer, so the
// tour also runs to its end unattended (the input step then waits its five seconds).
//
// Usage: qv_make_demo FOLDER
#include "include/command_codes.h"
#include "tools/gamedata/bmp_writer.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/frame_set_writer.h"
#include "tools/gamedata/gif_writer.h"
#include "tools/gamedata/kcg_writer.h"
#include "tools/gamedata/movie_files.h"
#include "tools/gamedata/script_body.h"
#include "tools/gamedata/sound_files.h"
#include "tools/gamedata/system_vars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using gamedata::EVAL_STRING;
using gamedata::Param;
using gamedata::ScriptWriter;

// The tour's own variables.
enum : uint16_t {
    V_ANSWER = 1000,
    V_START = 1001,
    V_FRAMES = 1002,
    V_COUNT = 1003,
    V_STATE = 1004,
    V_CAPTION = 1005,
    V_STEP = 1006,
    V_POSITION = 1007,
    V_FRAMESET = 1008,
    V_VISITS = 1009,
    V_LOADED = 1010,
};

const gamedata::ScriptVars kNames = {
    {"answer", {V_ANSWER, gamedata::TYPE_INT}},  {"start", {V_START, gamedata::TYPE_INT}},
    {"frames", {V_FRAMES, gamedata::TYPE_INT}},  {"count", {V_COUNT, gamedata::TYPE_INT}},
    {"state", {V_STATE, gamedata::TYPE_STRING}}, {"caption", {V_CAPTION, gamedata::TYPE_STRING}},
    {"step", {V_STEP, gamedata::TYPE_INT}},      {"position", {V_POSITION, gamedata::TYPE_INT}},
    {"frameset", {V_FRAMESET, gamedata::TYPE_INT}}, {"visits", {V_VISITS, gamedata::TYPE_INT}},
    {"loaded", {V_LOADED, gamedata::TYPE_INT}},
};

// The pictures, drawn here and packed: the backdrop as a BMP; the ball, the message window,
// the night scene and the transition's rule picture in the engine's own picture container; a
// sign as a GIF; and a turning wheel as a multi-frame container.
constexpr int32_t SCREEN_W = 640, SCREEN_H = 480, BALL = 96, PANEL_W = 600, PANEL_H = 150;
constexpr int32_t WHEEL = 160, WHEEL_FRAMES = 16, SIGN_W = 240, SIGN_H = 48;

// B, G, R, A bytes of a picture whose pixel (x, y) `colour` gives as 0xAARRGGBB.
template <class F> std::string Draw(int32_t w, int32_t h, F colour)
{
    std::string bgra(static_cast<size_t>(w) * h * 4, '\0');
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            char* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            for (int b = 0; b < 4; ++b) p[b] = static_cast<char>(c >> (8 * b));
        }
    return bgra;
}

// An evening sky over a tiled floor.
uint32_t Backdrop(int32_t x, int32_t y)
{
    if (y < SCREEN_H * 2 / 3) {
        const double t = static_cast<double>(y) / (SCREEN_H * 2 / 3);
        const auto r = static_cast<uint32_t>(40 + 200 * t), g = static_cast<uint32_t>(40 + 90 * t),
                   b = static_cast<uint32_t>(110 - 30 * t);
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
    const bool light = ((x / 40) + (y / 20)) % 2 == 0;
    return light ? 0xFF5A4A3Au : 0xFF3A2E24u;
}

// The same place at night: a deep blue sky with a few stars over a darker floor.
uint32_t Night(int32_t x, int32_t y)
{
    if (y < SCREEN_H * 2 / 3) {
        const double t = static_cast<double>(y) / (SCREEN_H * 2 / 3);
        if ((x * 7919 + y * 104729) % 997 == 0) return 0xFFE8E8FFu; // a star
        const auto r = static_cast<uint32_t>(10 + 30 * t), g = static_cast<uint32_t>(14 + 30 * t),
                   b = static_cast<uint32_t>(60 + 50 * t);
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
    const bool light = ((x / 40) + (y / 20)) % 2 == 0;
    return light ? 0xFF2A2A3Au : 0xFF1A1A26u;
}

// The rule picture of the transition: its blue byte says when each pixel changes (darker
// first), here the distance from the centre with a ripple, so night opens from the middle.
uint32_t Iris(int32_t x, int32_t y)
{
    const double dx = x - SCREEN_W / 2.0, dy = y - SCREEN_H / 2.0;
    const double d = std::sqrt(dx * dx + dy * dy) / std::hypot(SCREEN_W / 2.0, SCREEN_H / 2.0);
    const double ripple = 0.04 * std::sin(std::atan2(dy, dx) * 8);
    const auto v = static_cast<uint32_t>(std::clamp((d + ripple) * 255.0, 0.0, 255.0));
    return 0xFF000000u | v << 16 | v << 8 | v;
}

// A shaded ball whose edge fades out, so that its alpha matters.
uint32_t Ball(int32_t x, int32_t y)
{
    const double cx = BALL / 2.0 - 0.5, dx = x - cx, dy = y - cx, d = std::sqrt(dx * dx + dy * dy);
    const double edge = BALL / 2.0 - 1;
    if (d > edge) return 0;
    const auto alpha = static_cast<uint32_t>(std::clamp((edge - d) * 128.0, 0.0, 255.0));
    const double light = std::clamp(1.0 - std::hypot(dx + 16, dy + 16) / BALL, 0.2, 1.0);
    const auto r = static_cast<uint32_t>(255 * light), g = static_cast<uint32_t>(120 * light),
               b = static_cast<uint32_t>(60 * light);
    return alpha << 24 | r << 16 | g << 8 | b;
}

// A wheel of eight spokes turned by `frame` sixteenths of the angle between two spokes,
// its rim fading out into transparency.
uint32_t Wheel(int32_t x, int32_t y, int frame)
{
    const double c = WHEEL / 2.0 - 0.5, dx = x - c, dy = y - c, d = std::hypot(dx, dy);
    const double outer = WHEEL / 2.0 - 2;
    if (d > outer) return 0;
    const auto alpha = static_cast<uint32_t>(std::clamp((outer - d) * 96.0, 0.0, 255.0));
    const double spoke = 2 * 3.14159265358979 / 8;
    double a = std::atan2(dy, dx) + spoke * frame / WHEEL_FRAMES;
    a = std::fmod(a + 8 * spoke, spoke);
    const bool onSpoke = std::min(a, spoke - a) * d < 5;
    uint32_t rgb = 0x2A3A4A;                                  // between the spokes
    if (d > outer - 14) rgb = 0x8A5A2A;                       // the rim
    else if (d < 16) rgb = 0xD0C090;                          // the hub
    else if (onSpoke) rgb = 0xC08A4A;                         // a spoke
    const uint32_t a8 = d > outer - 14 || d < 16 || onSpoke ? alpha : alpha / 3;
    return a8 << 24 | rgb;
}

// The sign: four colours of a GIF, its rounded corners the transparent index 0.
std::string SignIndices()
{
    std::string out;
    for (int32_t y = 0; y < SIGN_H; ++y)
        for (int32_t x = 0; x < SIGN_W; ++x) {
            const int32_t cx = std::min(x, SIGN_W - 1 - x), cy = std::min(y, SIGN_H - 1 - y);
            const bool corner = cx < 10 && cy < 10 && std::hypot(10 - cx, 10 - cy) > 10;
            const bool border = cx < 4 || cy < 4;
            const bool stripe = ((x + y) / 12) % 2 == 0;
            out += static_cast<char>(corner ? 0 : border ? 1 : stripe ? 2 : 3);
        }
    return out;
}

// The message window: dark, half transparent, with a lighter rim.
uint32_t Panel(int32_t x, int32_t y)
{
    const bool rim = x < 2 || y < 2 || x >= PANEL_W - 2 || y >= PANEL_H - 2;
    return rim ? 0xC0C0C8E0u : 0xA0101830u;
}

void AddPictures(gamedata::CompiledGame& game)
{
    const auto add = [&](const char* name, std::string bytes, uint8_t type) {
        game.dataFiles.push_back({name, std::move(bytes), gamedata::PackStore::Zlib, type});
    };
    std::string backdrop;
    const std::string sky = Draw(SCREEN_W, SCREEN_H, Backdrop);
    for (size_t i = 0; i < sky.size(); i += 4) backdrop.append(sky, i, 3);
    add("cg\\backdrop.bmp", gamedata::BuildBmp(SCREEN_W, SCREEN_H, backdrop), 1 /* BMP */);
    add("cg\\ball.png", gamedata::BuildKcg(BALL, BALL, Draw(BALL, BALL, Ball)).bytes, 8 /* kcg */);

    gamedata::GifImage sign;
    sign.width = SIGN_W;
    sign.height = SIGN_H;
    sign.indices = SignIndices();
    sign.minCodeSize = 2;
    gamedata::GifControl clearCorners;
    clearCorners.transparent = true;
    const std::string colours = {'\0', '\0', '\0', '\x30', '\x20', '\x10', '\xF0', '\xC0', '\x40', '\xE0', '\x60', '\x30'};
    add("cg\\sign.gif", gamedata::GifWriter(SIGN_W, SIGN_H, colours).Control(clearCorners).Image(sign).Finish(),
        4 /* GIF */);

    std::vector<gamedata::FrameStreams> frames;
    for (int f = 0; f < WHEEL_FRAMES; ++f)
        frames.push_back(gamedata::EncodeFrame(WHEEL, WHEEL, Draw(WHEEL, WHEEL, [f](int32_t x, int32_t y) {
                                                   return Wheel(x, y, f);
                                               }),
                                               true, 92));
    gamedata::FrameSetOptions wheel;
    wheel.values[0] = 60; // frames a second the animation is meant for
    add("anim\\wheel.dat", gamedata::BuildFrameSet(frames, wheel).bytes, 0);
    add("cg\\panel.png", gamedata::BuildKcg(PANEL_W, PANEL_H, Draw(PANEL_W, PANEL_H, Panel)).bytes, 8 /* kcg */);
    add("cg\\night.png", gamedata::BuildKcg(SCREEN_W, SCREEN_H, Draw(SCREEN_W, SCREEN_H, Night)).bytes, 8 /* kcg */);
    add("cg\\iris.png", gamedata::BuildKcg(SCREEN_W, SCREEN_H, Draw(SCREEN_W, SCREEN_H, Iris)).bytes, 8 /* kcg */);
}

// The music: four bars of a soft arpeggio in C (two seconds each), looping from its second
// bar; Ogg Vorbis as games ship music.
gamedata::Pcm Music()
{
    constexpr uint32_t RATE = 44100;
    const double notes[] = {261.63, 329.63, 392.00, 523.25, 220.00, 261.63, 329.63, 440.00,
                            174.61, 220.00, 261.63, 349.23, 196.00, 246.94, 293.66, 392.00};
    gamedata::Pcm pcm{2, RATE, {}};
    const size_t noteFrames = RATE / 2;
    for (size_t k = 0; k < std::size(notes); ++k)
        for (size_t n = 0; n < noteFrames; ++n) {
            const double t = static_cast<double>(n) / RATE;
            const double envelope = std::exp(-3.0 * t) * std::min(1.0, n / 200.0);
            const double v = 5000 * envelope *
                             (std::sin(2 * M_PI * notes[k] * t) + 0.3 * std::sin(4 * M_PI * notes[k] * t));
            const double pan = (k % 4) / 3.0; // each bar's notes move from left to right
            pcm.samples.push_back(static_cast<int16_t>(v * (1.2 - 0.4 * pan)));
            pcm.samples.push_back(static_cast<int16_t>(v * (0.8 + 0.4 * pan)));
        }
    return pcm;
}

// The effect: a short falling "pop", 16-bit mono WAV as games ship effects.
gamedata::Pcm Pop()
{
    constexpr uint32_t RATE = 22050;
    gamedata::Pcm pcm{1, RATE, {}};
    for (size_t n = 0; n < RATE / 5; ++n) {
        const double t = static_cast<double>(n) / RATE;
        const double hz = 900 - 2500 * t;
        pcm.samples.push_back(static_cast<int16_t>(12000 * std::exp(-18 * t) * std::sin(2 * M_PI * hz * t)));
    }
    return pcm;
}

void AddSounds(gamedata::CompiledGame& game)
{
    game.dataFiles.push_back({"bgm\\theme.ogg", gamedata::OggFile(Music(), 0.3f)});
    game.dataFiles.push_back({"se\\pop.wav", gamedata::WavFile(Pop())});
}

// System variables the tour reads.
const char* const NOW = "$1[0]";        // the engine clock, ms
const char* const TIMER1 = "$1[1]";     // script timer 1
const char* const FRAME = "$102";       // frame steps so far
const char* const LAST_KEY = "$138";    // virtual key of the last key press
const char* const LAST_BUTTON = "$139"; // last mouse button pressed
const char* const CURSOR_X = "$126";    // the cursor in the picture
const char* const CURSOR_Y = "$131";

// Scripts as a reader would tell the tour: a box says something, a question asks.
class Tour {
public:
    Tour() : w_(0, kNames) {}

    Tour& Say(const std::string& text)
    {
        w_.Command(CMD_MESSAGE_BOX, {{0, "caption", EVAL_STRING}, {1, text, EVAL_STRING}});
        return *this;
    }
    // A Yes/No question; `answer` is 1 for Yes, 2 for No.
    Tour& Ask(const std::string& text)
    {
        w_.Command(
            CMD_MESSAGE_BOX,
            {{0, "caption", EVAL_STRING}, {1, text, EVAL_STRING}, {11, "&answer"}, {14, "1"}, {19, "2"}});
        return *this;
    }
    ScriptWriter& Script() { return w_; }

private:
    ScriptWriter w_;
};

std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

void WriteTour(gamedata::CompiledGame& game)
{
    Tour tour;
    ScriptWriter& w = tour.Script();
    w.Label("SYSTEM_START");
    w.Set("caption", "=", Quote("quorva デモ"));
    tour.Say(Quote(
        "ようこそ！\\nこのデモでは、いまの quorva にできることを\\nメッセージボックスでご紹介します。"));
    tour.Ask(Quote("ツアーを始めますか？"));
    w.If("answer == 2");
    tour.Say(Quote("またいつでもどうぞ。"));
    w.Command(CMD_END_PROGRAM);
    w.EndIf();

    // Music: fades in over two seconds and loops from its second bar for the whole tour. The
    // music and the effects have groups of their own, each with its own volume.
    w.Command(CMD_SOUND, {{0, Quote("bgm/"), EVAL_STRING}, {10, "256"}});
    w.Command(CMD_SOUND, {{0, Quote("se/"), EVAL_STRING}, {10, "220"}});
    w.Command(CMD_SOUND, {{0, Quote("bgm/theme"), EVAL_STRING},
                          {2, Quote("bgm/theme"), EVAL_STRING},
                          {7, "2000"},
                          {10, "160"},
                          {3, "1"},
                          {5, "2000"}});

    // Pictures: a backdrop and a ball with soft edges that rolls across it.
    w.Set("caption", "=", Quote("絵"));
    w.Command(CMD_LAYER,
              {{0, Quote("backdrop"), EVAL_STRING}, {6, "1"}, {33, Quote("cg/backdrop"), EVAL_STRING}});
    w.Command(CMD_LAYER, {{0, Quote("ball"), EVAL_STRING},
                          {6, "2"},
                          {33, Quote("cg/ball"), EVAL_STRING},
                          {4, "0"},
                          {5, std::to_string(SCREEN_H * 2 / 3 - BALL + 8)}});
    w.Set("step", "=", "0");
    w.Loop("90");
    w.Command(CMD_LAYER, {{0, Quote("ball"), EVAL_STRING}, {4, "step * 6"}});
    w.Set("step", "+=", "1").WaitFrames("1");
    w.EndLoop();
    // The ball comes to rest with an effect, panned to where it stopped.
    w.Command(
        CMD_SOUND,
        {{0, Quote("se/pop"), EVAL_STRING}, {2, Quote("se/pop.wav"), EVAL_STRING}, {11, "400"}, {3, "1"}});
    tour.Say(Quote("背景の上をボールが転がりました。\nふちの半透明も、背景と混ぜて描いています。"));
    tour.Say(Quote("画面は quorva 自前のソフトウェア 3D デバイスを通り、\nシャープな出力フィルタで描いています"
                   "\n(ゲームフォルダの kvcfg.dat の描画方法)。"));

    // A sign from a GIF, and a wheel turned frame by frame from one multi-frame file.
    w.Command(CMD_LAYER, {{0, Quote("sign"), EVAL_STRING},
                          {6, "3"},
                          {33, Quote("cg/sign.gif"), EVAL_STRING},
                          {4, std::to_string((SCREEN_W - SIGN_W) / 2)},
                          {5, "24"}});
    w.Command(CMD_LAYER, {{0, Quote("wheel"), EVAL_STRING},
                          {6, "4"},
                          {33, Quote(""), EVAL_STRING},
                          {4, std::to_string((SCREEN_W - WHEEL) / 2)},
                          {5, std::to_string(SCREEN_H / 2 - WHEEL / 2 - 40)}});
    w.Command(CMD_FRAME_SET, {{0, Quote("wheel"), EVAL_STRING}, {2, Quote("anim/wheel.dat"), EVAL_STRING}});
    w.Command(CMD_FRAME_SET_INFO, {{0, Quote("wheel"), EVAL_STRING}, {2, "&frameset"}, {3, "1"}});
    w.Set("step", "=", "0");
    w.Loop("frameset * 6");
    w.Command(CMD_FRAME_SET, {{0, Quote("wheel"), EVAL_STRING}, {3, "step % frameset"}});
    w.Set("step", "+=", "1").WaitFrames("1");
    w.EndLoop();
    tour.Say(Quote("背景は BMP、看板は GIF の絵です。\n車輪は ") + " + str(frameset) + " +
             Quote(" 枚の絵をひとつにまとめたファイルから、\n1 フレームに 1 枚ずつ見せて回しました。"));
    w.Command(CMD_FRAME_SET_RELEASE, {{0, Quote("wheel"), EVAL_STRING}});
    w.Command(CMD_LAYER_DELETE, {{0, Quote("wheel"), EVAL_STRING}});

    // A rule transition: day turns to night through a rule picture, opening from the middle.
    // The day and night pictures and the rule wait in hidden layers; each frame the layer
    // image command mixes them into "fade", which lies over the backdrop and under the ball.
    w.Set("caption", "=", Quote("ルール画像のトランジション"));
    for (const char* name : {"day", "night", "iris"}) {
        const std::string file = std::string("cg/") + (std::string(name) == "day" ? "backdrop" : name);
        w.Command(CMD_LAYER,
                  {{0, Quote(name), EVAL_STRING}, {6, "1"}, {2, "0"}, {33, Quote(file), EVAL_STRING}});
    }
    w.Command(CMD_LAYER,
              {{0, Quote("fade"), EVAL_STRING}, {6, "1"}, {33, Quote("cg/backdrop"), EVAL_STRING}});
    w.Set("step", "=", "0");
    w.Loop("52");
    w.Command(CMD_LAYER_IMAGE, {{0, Quote("day"), EVAL_STRING},
                                {1, Quote("night"), EVAL_STRING},
                                {2, Quote("iris"), EVAL_STRING},
                                {3, Quote("fade"), EVAL_STRING},
                                {9, "step * 5"},
                                {10, "48"},
                                {37, "1"}});
    w.Set("step", "+=", "1").WaitFrames("1");
    w.EndLoop();
    w.Command(CMD_LAYER, {{0, Quote("backdrop"), EVAL_STRING}, {33, Quote("cg/night"), EVAL_STRING}});
    for (const char* name : {"fade", "day", "night", "iris"})
        w.Command(CMD_LAYER_DELETE, {{0, Quote(name), EVAL_STRING}});
    tour.Say(Quote(
        "昼の景色が、中央から夜へと移り変わりました。\nルール画像の暗いところから順に切り替えています。"));

    // Story text: typed out a character at a time into a message window, in a gradient.
    w.Set("caption", "=", Quote("文字"));
    tour.Say(Quote("つぎは物語の文字です。一文字ずつ打ち出します。\\nクリックかキーで次へ進みます (5 "
                   "秒で自動的に進みます)。"));
    w.Command(CMD_LAYER, {{0, Quote("panel"), EVAL_STRING},
                          {6, "5"},
                          {33, Quote("cg/panel"), EVAL_STRING},
                          {4, "20"},
                          {5, std::to_string(SCREEN_H - PANEL_H - 20)}});
    w.Command(CMD_LAYER, {{0, Quote("msg"), EVAL_STRING},
                          {6, "6"},
                          {33, Quote(""), EVAL_STRING},
                          {7, std::to_string(PANEL_W - 32)},
                          {8, std::to_string(PANEL_H - 24)},
                          {4, "36"},
                          {5, std::to_string(SCREEN_H - PANEL_H - 8)}});
    // The message ends without its own click wait: the script waits for the reader instead.
    w.Command(CMD_MESSAGE_SET, {{0, Quote("msg"), EVAL_STRING}, {10, "40"}, {17, "0"}, {18, "0"}, {19, "0"}});
    const auto page = [&](const std::string& text, const std::string& colour2, const std::string& gradient) {
        w.Command(CMD_TEXT_STYLE, {{9, "24"}, {10, "32"}, {4, "16777215"}, {5, colour2}, {6, gradient}});
        w.Command(CMD_MESSAGE_SET, {{12, "1"}});
        w.MessageText(text);
        w.Command(CMD_MESSAGE_END);
        w.Set(LAST_KEY, "=", "0").Set(LAST_BUTTON, "=", "0").Set("start", "=", TIMER1);
        w.Loop("-1");
        w.If(std::string(LAST_KEY) + " != 0 || " + LAST_BUTTON + " != 0 || " + TIMER1 + " - start > 5000")
            .Break()
            .EndIf();
        w.WaitFrames("1");
        w.EndLoop();
    };
    page("「ようこそ、quorva へ。」メッセージは一文字ずつ打ち出され、行の終わりでは句読点や小さな仮名を"
         "行頭に残さないように折り返します。",
         "16765056", "1");
    page("文字の色は四隅のグラデーションで塗られます。Ctrl キーを押している間は早送りです！？", "8454143",
         "3");
    w.Command(CMD_LAYER_DELETE, {{0, Quote("msg"), EVAL_STRING}});
    w.Command(CMD_LAYER_DELETE, {{0, Quote("panel"), EVAL_STRING}});
    w.Command(CMD_TEXT_STYLE, {{4, "16777215"}, {5, "16777215"}, {6, "1"}, {9, "20"}, {10, "20"}});
    tour.Say(Quote("文字はフォントの一文字ごとに描かれ、メッセージとともに消えました。"));

    // Sound: the music's place, as a script reads it.
    w.Set("caption", "=", Quote("音"));
    w.Command(CMD_SOUND_QUERY, {{0, Quote("bgm/theme"), EVAL_STRING}, {15, "1"}, {23, "&position"}});
    tour.Say(Quote("音楽は Ogg Vorbis、効果音は WAV で鳴っています。\n音楽の再生位置: ") +
             " + str(position) + " + Quote(" ms"));

    // A movie (a loose file: movies are not read from packs) in the middle of the screen; the
    // script waits until the movie query says it ended, at most three seconds.
    w.Set("caption", "=", Quote("動画"));
    tour.Say(Quote("つぎは FFmpeg で再生する 2 秒の動画です (色の変わる画面と音)。"));
    w.Command(CMD_MOVIE, {{0, Quote("movie/intro.mpg"), EVAL_STRING},
                          {1, "1"},
                          {2, std::to_string(SCREEN_W / 4)},
                          {3, std::to_string(SCREEN_H / 4)},
                          {4, std::to_string(SCREEN_W / 2)},
                          {5, std::to_string(SCREEN_H / 2)}});
    w.Set("position", "=", "1");
    w.Loop("180");
    w.If("position != 0");
    w.Command(CMD_MOVIE_QUERY, {{0, "1"}, {7, "&position"}});
    w.WaitFrames("1");
    w.EndIf();
    w.EndLoop();
    w.Command(CMD_MOVIE_STOP);
    tour.Say(Quote("動画が終わり、画面が戻りました。"));

    // Timers and frames: a wait of 1.5 seconds, measured by the script itself.
    w.Set("caption", "=", Quote("タイマーとフレーム"));
    tour.Say(Quote("1.5 秒だけ待ってみます。"));
    w.Set("start", "=", TIMER1).Set("frames", "=", FRAME);
    w.WaitMs("1500");
    tour.Say(Quote("待った時間: ") + " + str(" + TIMER1 + " - start) + " + Quote(" ms\\nその間のフレーム: ") +
             " + str(" + FRAME + " - frames) + " + Quote(" 枚 (毎秒 60 フレーム)"));

    // A slower frame rate for a moment.
    w.Command(CMD_FRAME_RATE, {{0, "20"}});
    w.Set("start", "=", NOW).WaitFrames("20");
    tour.Say(Quote("毎秒 20 フレームにすると、20 フレームで ") + " + str(" + NOW + " - start) + " +
             Quote(" ms かかりました。"));
    w.Command(CMD_FRAME_RATE, {{0, "60"}});

    // Input: the window's clicks and keys reach the script.
    w.Set("caption", "=", Quote("入力"));
    tour.Say(Quote("OK のあと 5 秒のうちに、ウィンドウをクリックするか\\nキーを押してください。"));
    w.Set(LAST_KEY, "=", "0").Set(LAST_BUTTON, "=", "0").Set("start", "=", TIMER1);
    w.Loop("-1");
    w.If(std::string(LAST_KEY) + " != 0 || " + LAST_BUTTON + " != 0 || " + TIMER1 + " - start > 5000")
        .Break()
        .EndIf();
    w.WaitFrames("1");
    w.EndLoop();
    w.If(std::string(LAST_BUTTON) + " == 1");
    tour.Say(Quote("左クリックを受け取りました。位置: (") + " + str(" + CURSOR_X + ") + " + Quote(", ") +
             " + str(" + CURSOR_Y + ") + " + Quote(")"));
    w.ElseIf(std::string(LAST_BUTTON) + " != 0");
    tour.Say(Quote("マウスのボタン ") + " + str(" + LAST_BUTTON + ") + " + Quote(" を受け取りました。"));
    w.ElseIf(std::string(LAST_KEY) + " != 0");
    tour.Say(Quote("キー (仮想キー ") + " + str(" + LAST_KEY + ") + " + Quote(") を受け取りました。"));
    w.Else();
    tour.Say(Quote("今回は何も押されませんでした。"));
    w.EndIf();

    // Windows: the main window's size as a script reads it, a second window opened, moved and
    // hidden, the main window maximised and restored, then full screen and back.
    w.Set("caption", "=", Quote("ウィンドウ"));
    w.Command(CMD_WINDOW_INFO, {{0, "0"}, {1, "&step"}, {12, "1"}});
    w.Command(CMD_WINDOW_INFO, {{0, "0"}, {1, "&position"}, {13, "1"}});
    tour.Say(Quote("このウィンドウの描画領域は ") + " + str(step) + " + Quote(" x ") + " + str(position) + " +
             Quote(" です。\\n二つ目のウィンドウを開きます。"));
    w.Command(CMD_WINDOW_SET, {{0, "1"},
                               {1, Quote("quorva デモ: 二つ目のウィンドウ"), EVAL_STRING},
                               {7, "240"},
                               {8, "120"},
                               {4, "40"},
                               {5, "40"}});
    w.Set("step", "=", "0");
    w.Loop("60");
    w.Command(CMD_WINDOW_SET, {{0, "1"}, {4, "40 + step * 4"}, {5, "40 + step * 2"}});
    w.Set("step", "+=", "1").WaitFrames("1");
    w.EndLoop();
    w.Command(CMD_WINDOW_HIDE, {{0, "1"}});
    tour.Say(Quote("二つ目のウィンドウを動かして、隠しました。\\nつぎはこのウィンドウを最大化します。"));
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {15, "1"}});
    w.WaitMs("1000");
    w.Command(CMD_WINDOW_INFO, {{0, "0"}, {1, "&step"}, {16, "1"}});
    w.Command(CMD_WINDOW_INFO, {{0, "0"}, {1, "&position"}, {12, "1"}});
    tour.Say(Quote("最大化: ") + " + str(step) + " + Quote("、描画領域の幅: ") + " + str(position) + " +
             Quote("\\n元に戻して、つぎは全画面です。"));
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {15, "1"}});
    w.WaitMs("1000");
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {13, "1"}});
    w.WaitMs("1500");
    w.Command(CMD_WINDOW_INFO, {{0, "0"}, {1, "&step"}, {15, "1"}});
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {13, "0"}});
    w.WaitMs("500");
    tour.Say(Quote("全画面: ") + " + str(step) + " + Quote("\\nウィンドウに戻りました。"));

    // Menus: a menu bar above the picture, opened with the mouse, Alt or F10; a chosen
    // item's id reaches the script as the menu command ($125).
    w.Set("caption", "=", Quote("メニュー"));
    auto item = [&](const std::string& path, const std::string& text, const std::string& order,
                    const std::string& id) {
        w.Command(CMD_MENU_ITEM_SET, {{0, Quote(path), EVAL_STRING}, {1, Quote(text), EVAL_STRING}, {2, order}, {6, id}});
    };
    item("bar/", "bar", "1", "0");
    item("bar/demo/", "デモ(&D)", "1", "0");
    item("bar/demo/hello", "あいさつ(&H)", "1", "1");
    item("bar/demo/next", "先へ進む(&N)", "2", "2");
    item("bar/about", "quorva(&Q)", "2", "3");
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {22, Quote("bar/"), EVAL_STRING}});
    tour.Say(Quote("ウィンドウの上にメニューバーを付けました。\nマウスか Alt / F10 キーで開いて、「先へ進む」を"
                   "選んでください。\n(数秒で先へ進みます)"));
    w.Set("$125", "=", "0");
    w.Loop("240");
    w.If("$125 == 1").Set("$125", "=", "0");
    tour.Say(Quote("こんにちは！"));
    w.ElseIf("$125 == 3").Set("$125", "=", "0");
    tour.Say(Quote("quorva: ビジュアルノベルのスクリプトエンジンです。"));
    w.ElseIf("$125 == 2").Break();
    w.EndIf();
    w.WaitFrames("1");
    w.EndLoop();
    tour.Say(Quote("メニューの段を終わります。"));

    // A second script thread, and the state string that tells where it stands.
    w.Set("caption", "=", Quote("スクリプトスレッド"));
    w.Command(CMD_THREAD_START, {{0, Quote("counter"), EVAL_STRING}, {34, Quote("COUNTER"), EVAL_STRING}});
    w.WaitFrames("30");
    w.Command(CMD_THREAD_INFO, {{0, Quote("counter"), EVAL_STRING}, {1, "&state"}, {19, "1"}});
    tour.Say(Quote("もうひとつのスレッド counter が 30 フレームで ") + " + str(count) + " +
             Quote(" 回数えました。\\nその状態文字列: ") + " + state");
    w.Command(CMD_THREAD_END, {{0, Quote("counter"), EVAL_STRING}});

    // Save data: how many times the tour was opened, kept in a save file across runs.
    w.Set("caption", "=", Quote("セーブとロード"));
    w.Command(CMD_FILE_QUERY, {{1, Quote("save/demo.sd"), EVAL_STRING}, {4, "1"}, {7, "&answer"}});
    w.If("answer == 1");
    w.Command(CMD_LOAD_SAVE_RECORD, {{0, Quote("demo"), EVAL_STRING}, {1, "1"}, {2, "&visits"}});
    w.Else().Set("visits", "=", "0").EndIf();
    w.Set("visits", "+=", "1");
    w.Command(CMD_SAVE_RECORDS, {{0, Quote("demo"), EVAL_STRING}, {1, "1"}, {2, "&visits"}});
    w.Command(CMD_LOAD_SAVE_RECORD, {{0, Quote("demo"), EVAL_STRING}, {1, "1"}, {2, "&loaded"}});
    tour.Say(Quote("このツアーを開いたのは ") + " + str(visits) + " +
             Quote(" 回目です。\\n回数をセーブファイル save/demo.sd に書き込み、読み込み直すと ") + " + str(loaded) + " +
             Quote(" でした。\\n次に開くと、読み込んだ回数に 1 を足します。"));

    w.Set("caption", "=", Quote("quorva デモ"));
    tour.Say(Quote("ご覧いただきありがとうございました。"));
    // The music fades out before the end.
    w.Command(CMD_SOUND, {{0, Quote("bgm/theme"), EVAL_STRING}, {3, "0"}, {5, "1000"}});
    w.WaitMs("1000");
    w.Command(CMD_END_PROGRAM);

    // The second thread: counts once a frame until it is ended.
    w.Label("COUNTER");
    w.Loop("-1").Set("count", "+=", "1").WaitFrames("1").EndLoop();
    w.AddTo(game, "tour.txt");
}

// The player settings the demo ships (kvcfg.dat, 32 little-endian words): frames through
// the GPU output with the sharp filter (drawing mode 1), SIMD allowed, every worker, the
// display resolution left alone, the picture fitted; everything else at its default.
std::string PlayerSettings()
{
    std::string image(128, '\0');
    const std::pair<int, int32_t> fields[] = {{2, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 0}, {8, 1}, {14, 1}};
    for (auto [field, value] : fields)
        for (int k = 0; k < 4; ++k) image[field * 4 + k] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_make_demo FOLDER\n");
        return 2;
    }
    gamedata::CompiledGame game;
    game.variables = gamedata::SystemVarDefinitions();
    for (auto [id, type] : std::vector<std::pair<uint16_t, uint8_t>>{{V_ANSWER, gamedata::TYPE_INT},
                                                                     {V_START, gamedata::TYPE_INT},
                                                                     {V_FRAMES, gamedata::TYPE_INT},
                                                                     {V_COUNT, gamedata::TYPE_INT},
                                                                     {V_STEP, gamedata::TYPE_INT},
                                                                     {V_POSITION, gamedata::TYPE_INT},
                                                                     {V_FRAMESET, gamedata::TYPE_INT},
                                                                     {V_VISITS, gamedata::TYPE_INT},
                                                                     {V_LOADED, gamedata::TYPE_INT}})
        game.variables.push_back({id, type});
    for (uint16_t id : {V_STATE, V_CAPTION}) {
        gamedata::VarDef text{id, gamedata::TYPE_STRING};
        text.stringExpr = gamedata::AssembleExpr("\"\"");
        game.variables.push_back(text);
    }
    game.settings.width = 640;
    game.settings.height = 480;
    game.settings.title = "quorva デモ";
    game.settings.soundMode = 1;
    AddPictures(game);
    AddSounds(game);
    WriteTour(game);
    const std::string movies = std::string(argv[1]) + "/movie";
    std::filesystem::create_directories(movies);
    if (!gamedata::WriteMovie(movies + "/intro.mpg", {320, 240})) {
        std::fprintf(stderr, "qv_make_demo: ffmpeg could not make the demo movie\n");
        return 1;
    }
    if (!game.WritePacked(argv[1]) || !gamedata::WriteWholeFile(std::string(argv[1]) + "/kvcfg.dat", PlayerSettings())) {
        std::fprintf(stderr, "qv_make_demo: cannot write the demo game into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
