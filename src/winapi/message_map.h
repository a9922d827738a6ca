// Message tables. A class lists, in order, which handler answers which message or command;
// the first entry that handles a message ends the search. A handler is called with
// `handled` set to true and may clear it to let the message go on to later entries and to
// the base class. Use in a class T derived from Base:
//
//   bool ProcessWindowMessage(WindowHandle h, UINT m, WPARAM w, LPARAM l,
//                             LRESULT& r) override {
//       static constexpr MessageEntry<T> kMap[] = {
//           OnMessage<T>(WM_INITDIALOG, &T::OnInitDialog),
//           OnCommand<T>(IDCANCEL, &T::OnCancel),
//       };
//       return DispatchMessageMap(this, kMap, m, w, l, r) ||
//              Base::ProcessWindowMessage(h, m, w, l, r);
//   }
#pragma once

#include <cstddef>

#include "winapi/win_types.h"

namespace kov {

template <class T>
struct MessageEntry {
    using MessageHandler = LRESULT (T::*)(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    using CommandHandler = LRESULT (T::*)(WORD notifyCode, WORD id, WindowHandle control,
                                          bool& handled);
    UINT msg = 0;     // the message; WM_COMMAND for command entries
    int idFirst = 0;  // command entries: the id range
    int idLast = -1;
    MessageHandler onMessage = nullptr;
    CommandHandler onCommand = nullptr;
};

template <class T>
constexpr MessageEntry<T> OnMessage(UINT msg, typename MessageEntry<T>::MessageHandler handler) {
    return MessageEntry<T>{msg, 0, -1, handler, nullptr};
}

template <class T>
constexpr MessageEntry<T> OnCommand(int id, typename MessageEntry<T>::CommandHandler handler) {
    return MessageEntry<T>{WM_COMMAND, id, id, nullptr, handler};
}

template <class T>
constexpr MessageEntry<T> OnCommandRange(int idFirst, int idLast,
                                         typename MessageEntry<T>::CommandHandler handler) {
    return MessageEntry<T>{WM_COMMAND, idFirst, idLast, nullptr, handler};
}

template <class T, std::size_t N>
bool DispatchMessageMap(T* self, const MessageEntry<T> (&map)[N], UINT msg, WPARAM wParam,
                        LPARAM lParam, LRESULT& result) {
    for (const MessageEntry<T>& e : map) {
        bool handled = true;
        LRESULT r = 0;
        if (e.onMessage && e.msg == msg) {
            r = (self->*e.onMessage)(msg, wParam, lParam, handled);
        } else if (e.onCommand && msg == WM_COMMAND) {
            const int id = LOWORD(wParam);
            if (id < e.idFirst || id > e.idLast)
                continue;
            r = (self->*e.onCommand)(HIWORD(wParam), static_cast<WORD>(id),
                                     static_cast<WindowHandle>(lParam), handled);
        } else {
            continue;
        }
        if (handled) {
            result = r;
            return true;
        }
    }
    return false;
}

}  // namespace kov
