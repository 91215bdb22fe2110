/*
 * Keeps the box and beep handlers in function-local statics that the Set functions swap.
 * AfxMessageBox and MessageBeep forward to them; with no box handler a box answers through
 * DefaultAnswer, and with no beep handler nothing happens.
 */
#include "platform/message.h"

#include <span>
#include <utility>

namespace {
kv::MessageBoxHandler& BoxHandler() {
    static kv::MessageBoxHandler h;
    return h;
}
kv::BeepHandler& Beeper() {
    static kv::BeepHandler h;
    return h;
}
}  // namespace

namespace kv {

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(BoxHandler(), std::move(handler));
}

BeepHandler SetBeepHandler(BeepHandler handler) { return std::exchange(Beeper(), std::move(handler)); }

unsigned EffectiveIcon(unsigned type) {
    if (type & MB_ICONMASK) return type & MB_ICONMASK;
    unsigned buttons = type & MB_TYPEMASK;
    if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) return MB_ICONQUESTION;
    return MB_ICONEXCLAMATION;
}

int DefaultAnswer(unsigned type) {
    // Each set's buttons from left to right.
    static constexpr int kOk[] = {IDOK}, kOkCancel[] = {IDOK, IDCANCEL}, kYesNoCancel[] = {IDYES, IDNO, IDCANCEL},
                         kYesNo[] = {IDYES, IDNO}, kRetryCancel[] = {IDRETRY, IDCANCEL};
    // A button-set value with no case below, such as 0x2, is treated as a single OK button.
    std::span<const int> buttons = kOk;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = kOkCancel; break;
    case MB_YESNOCANCEL: buttons = kYesNoCancel; break;
    case MB_YESNO: buttons = kYesNo; break;
    case MB_RETRYCANCEL: buttons = kRetryCancel; break;
    default: break;
    }
    // The default-button field counts from zero: MB_YESNO|MB_DEFBUTTON2 gives index 1 and answers
    // IDNO, while MB_OKCANCEL|MB_DEFBUTTON3 gives 2, past its two buttons, and answers IDOK.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

}  // namespace kv

int AfxMessageBox(const std::wstring& text, unsigned type) {
    if (auto& h = BoxHandler()) return h(text, type);
    return kv::DefaultAnswer(type);
}

void MessageBeep(unsigned type) {
    if (auto& h = Beeper()) h(type);
}
