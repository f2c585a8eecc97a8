// The engine's own texts that more than one place shows, and the ids its boxes answer with.
// Narrow texts are code page 932, as every engine text; button labels are UTF-8, as the
// platform's boxes take them.
#pragma once

// Windows' button ids, which the boxes keep: a box answers with the id of the button pressed.
inline constexpr int BOX_ID_OK = 1;
inline constexpr int BOX_ID_CANCEL = 2;
inline constexpr int BOX_ID_YES = 6;
inline constexpr int BOX_ID_NO = 7;

// The Yes and No buttons of the engine's questions.
inline constexpr char8_t BOX_LABEL_YES[] = u8"はい(&Y)";
inline constexpr char8_t BOX_LABEL_NO[] = u8"いいえ(&N)";

// A picture buffer refused for its size (width, height), shown with an empty caption.
inline constexpr char TEXT_PICTURE_TOO_LARGE[] = "ＣＧサイズが大きすぎます。X=%d, Y=%d";

// GPU drawing could not start or failed; the CPU draws from then on.
inline constexpr char TEXT_GPU_FALLBACK[] = "GPU描画が出来ませんでした。CPU描画に移行します。";
