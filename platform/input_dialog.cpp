// The text-input dialog (see input_dialog.h): one SDL window drawn in software, the prompt
// and the edit line in the glyph rasteriser's Japanese gothic, SDL text input for the keys.
#include "platform/input_dialog.h"

#include "platform/glyph_font.h"
#include "platform/glyph_surface.h"
#include "platform/message_box.h"
#include "platform/sdl_internal.h"
#include "platform/text_codec.h"
#include "platform/video.h"

#include <SDL.h>

#include <mutex>
#include <vector>

namespace {

// Shows a modal text prompt and returns the text entered, unless an answer is already queued.
// Plat_RunInputDialog takes the oldest entry of s_answers first, then falls back to the initial
// text where there is no desktop, and otherwise has Run draw the window and handle its events on
// the main thread. The queue is the only state shared between calls, and s_answersLock guards
// every access to it.
std::mutex s_answersLock;
std::deque<std::string> s_answers;

constexpr int WIDTH = 420;
constexpr int LINE = 22;
constexpr int MARGIN = 12;
constexpr uint32_t BLACK = 0x000000;

// Removes the last UTF-8 character.
void Backspace(std::string* text)
{
    // UTF-8 continuation bytes look like 10xxxxxx, so bytes are dropped up to and including the
    // first that does not. For E3 81 82 that removes 82, 81 and then E3. Empty text stays empty.
    while (!text->empty()) {
        const auto c = static_cast<unsigned char>(text->back());
        text->pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// Redraws the whole window before each wait for an event, so the event cases only change `text` or
// `done`.
std::string Run(const PlatInputDialog& dialog)
{
    const std::vector<std::string> prompt = Plat_UiLines(dialog.prompt);
    // One prompt line gives 36 + 22 + 22 + 38 = 118 pixels; the button then spans 76 to 102.
    // Change this together with editTop and button below.
    const int height = MARGIN * 3 + LINE * static_cast<int>(prompt.size()) + LINE + 8 + 30;
    SDL_Window* window = SDL_CreateWindow(dialog.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          WIDTH, height, SDL_WINDOW_ALWAYS_ON_TOP);
    // Nothing else has been opened yet, so this early return has nothing to release.
    if (!window) return dialog.initial;
    PlatGlyphFont* font = Plat_OpenUiFont();
    std::string text = dialog.initial;
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    SDL_StartTextInput();
    const int editTop = MARGIN + LINE * static_cast<int>(prompt.size()) + 4;
    const SDL_Rect button{WIDTH - MARGIN - 80, editTop + LINE + 16, 80, 26};
    bool done = false;
    while (!done) {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (s) {
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 240, 240, 240));
            for (size_t i = 0; i < prompt.size(); ++i)
                Plat_DrawUiText(font, s, prompt[i], MARGIN, MARGIN + LINE * static_cast<int>(i), BLACK);
            // One pixel larger than the edit box on each side; the white fill drawn over it leaves
            // a grey border.
            SDL_Rect edge{MARGIN - 1, editTop - 1, WIDTH - 2 * MARGIN + 2, LINE + 6};
            SDL_FillRect(s, &edge, SDL_MapRGB(s->format, 120, 120, 120));
            SDL_Rect edit{MARGIN, editTop, WIDTH - 2 * MARGIN, LINE + 4};
            SDL_FillRect(s, &edit, SDL_MapRGB(s->format, 255, 255, 255));
            Plat_DrawUiText(font, s, text + "|", MARGIN + 4, editTop + 4, BLACK);
            Plat_UiDrawButton(font, s, button.x, button.y, button.w, button.h, "OK", PLAT_UI_BUTTON_FOCUSED);
            SDL_UpdateWindowSurface(window);
        }
        SDL_Event ev;
        if (!PlatWaitEvent(&ev)) continue;
        switch (ev.type) {
        case SDL_TEXTINPUT: {
            const std::string added = text + ev.text.text;
            // The limit counts the whole text in code page 932, not UTF-8: four kanji fit a limit
            // of 8 though they take 12 bytes here. An insertion that would exceed it is dropped
            // whole, never cut.
            if (dialog.limitBytes <= 0 || Plat_Utf8ToCp932(added).size() <= static_cast<size_t>(dialog.limitBytes))
                text = added;
            break;
        }
        case SDL_KEYDOWN:
            if (ev.key.keysym.sym == SDLK_BACKSPACE) Backspace(&text);
            if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) done = true;
            if (ev.key.keysym.sym == SDLK_v && (ev.key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
                char* pasted = SDL_GetClipboardText();
                if (pasted) {
                    const std::string added = text + pasted;
                    if (dialog.limitBytes <= 0 ||
                        Plat_Utf8ToCp932(added).size() <= static_cast<size_t>(dialog.limitBytes))
                        text = added;
                    // SDL hands out a copy of the clipboard that the caller must free.
                    SDL_free(pasted);
                }
            }
            break;
        case SDL_MOUSEBUTTONUP: {
            const SDL_Point at{ev.button.x, ev.button.y};
            if (ev.button.windowID == SDL_GetWindowID(window) && SDL_PointInRect(&at, &button)) done = true;
            break;
        }
        case SDL_QUIT:
            // The dialog is left only with OK; the quit waits for the main loop.
            SDL_PushEvent(&ev);
            // Leaving now keeps this loop from fetching the event it has just pushed. The text
            // typed so far is returned.
            done = true;
            break;
        default: break;
        }
    }
    SDL_StopTextInput();
    if (font) Plat_CloseGlyphFont(font);
    SDL_DestroyWindow(window);
    return text;
}

} // namespace

void Plat_QueueInputAnswer(const std::string& utf8)
{
    std::lock_guard<std::mutex> g(s_answersLock);
    s_answers.push_back(utf8);
}

void Plat_ClearInputAnswers()
{
    std::lock_guard<std::mutex> g(s_answersLock);
    s_answers.clear();
}

std::string Plat_RunInputDialog(const PlatInputDialog& dialog)
{
    {
        // The lock is confined to this block, so it is not held while the dialog waits for the
        // player.
        std::lock_guard<std::mutex> g(s_answersLock);
        if (!s_answers.empty()) {
            std::string answer = s_answers.front();
            s_answers.pop_front();
            return answer;
        }
    }
    // Only a desktop without windows answers for the player: a dialog that waits for a name
    // has no default worth taking, so QUORVA_BOXES=stderr leaves it on the screen.
    if (!Plat_VideoRunning() || Plat_IsHeadless()) {
        Plat_WriteBoxToStderr(dialog.caption.c_str(), dialog.prompt.c_str());
        return dialog.initial;
    }
    std::string answer = dialog.initial;
    // The lambda writes to this frame by reference, so Plat_RunOnMain must not return before the
    // call has finished.
    Plat_RunOnMain([&] { answer = Run(dialog); });
    return answer;
}
