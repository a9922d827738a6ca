// The vocabulary of the window layer: message numbers, parameter types and the constants
// the program's windows exchange. The numbers are fixed values, not a toolkit's event types,
// so that a message table reads the same on every platform and a number that crosses a thread
// or a process means one message. They are Win32's own values: where <windows.h> is included
// first, its macros of the same names and values stand in for them.
#pragma once

#include <cstdint>

#include "winapi/message_poster.h"
#include "winapi/window_messages.h"  // WM_USER and the program's own messages

namespace kov {

using UINT = std::uint32_t;
using WORD = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;

// A window's queued message as the message loop and its filters see it.
struct MSG {
    WindowHandle hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Window messages.
#ifndef WM_NULL
constexpr UINT WM_NULL = 0x0000;
#endif
#ifndef WM_CREATE
constexpr UINT WM_CREATE = 0x0001;
#endif
#ifndef WM_DESTROY
constexpr UINT WM_DESTROY = 0x0002;
#endif
#ifndef WM_SETREDRAW
constexpr UINT WM_SETREDRAW = 0x000B;
#endif
#ifndef WM_PAINT
constexpr UINT WM_PAINT = 0x000F;
#endif
#ifndef WM_CLOSE
constexpr UINT WM_CLOSE = 0x0010;
#endif
#ifndef WM_QUIT
constexpr UINT WM_QUIT = 0x0012;
#endif
#ifndef WM_ERASEBKGND
constexpr UINT WM_ERASEBKGND = 0x0014;
#endif
#ifndef WM_SHOWWINDOW
constexpr UINT WM_SHOWWINDOW = 0x0018;
#endif
#ifndef WM_CANCELMODE
constexpr UINT WM_CANCELMODE = 0x001F;
#endif
#ifndef WM_COPYDATA
constexpr UINT WM_COPYDATA = 0x004A;
#endif
#ifndef WM_NCHITTEST
constexpr UINT WM_NCHITTEST = 0x0084;
#endif
#ifndef WM_NCMOUSEMOVE
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
#endif
#ifndef WM_NCLBUTTONDOWN
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
#endif
#ifndef WM_KEYDOWN
constexpr UINT WM_KEYDOWN = 0x0100;
#endif
#ifndef WM_KEYUP
constexpr UINT WM_KEYUP = 0x0101;
#endif
#ifndef WM_INITDIALOG
constexpr UINT WM_INITDIALOG = 0x0110;
#endif
#ifndef WM_COMMAND
constexpr UINT WM_COMMAND = 0x0111;
#endif
#ifndef WM_TIMER
constexpr UINT WM_TIMER = 0x0113;
#endif
#ifndef WM_SYSTIMER
constexpr UINT WM_SYSTIMER = 0x0118;
#endif
#ifndef WM_MOUSEMOVE
constexpr UINT WM_MOUSEMOVE = 0x0200;
#endif
#ifndef WM_LBUTTONDOWN
constexpr UINT WM_LBUTTONDOWN = 0x0201;
#endif
#ifndef WM_LBUTTONUP
constexpr UINT WM_LBUTTONUP = 0x0202;
#endif
#ifndef WM_RBUTTONDOWN
constexpr UINT WM_RBUTTONDOWN = 0x0204;
#endif
#ifndef WM_RBUTTONUP
constexpr UINT WM_RBUTTONUP = 0x0205;
#endif
#ifndef WM_DEVICECHANGE
constexpr UINT WM_DEVICECHANGE = 0x0219;
#endif

// Hit-test answers.
#ifndef HTCLIENT
constexpr LRESULT HTCLIENT = 1;
#endif
#ifndef HTCAPTION
constexpr LRESULT HTCAPTION = 2;
#endif

// Command ids and notification codes.
#ifndef IDOK
constexpr int IDOK = 1;
#endif
#ifndef IDCANCEL
constexpr int IDCANCEL = 2;
#endif
#ifndef IDYES
constexpr int IDYES = 6;
#endif
#ifndef IDNO
constexpr int IDNO = 7;
#endif
#ifndef BN_CLICKED
constexpr WORD BN_CLICKED = 0;
#endif

// Show commands.
#ifndef SW_HIDE
constexpr int SW_HIDE = 0;
#endif
#ifndef SW_SHOWNORMAL
constexpr int SW_SHOWNORMAL = 1;
#endif
#ifndef SW_SHOWMINIMIZED
constexpr int SW_SHOWMINIMIZED = 2;
#endif
#ifndef SW_SHOWMAXIMIZED
constexpr int SW_SHOWMAXIMIZED = 3;
#endif
#ifndef SW_SHOWNOACTIVATE
constexpr int SW_SHOWNOACTIVATE = 4;
#endif
#ifndef SW_SHOW
constexpr int SW_SHOW = 5;
#endif
#ifndef SW_MINIMIZE
constexpr int SW_MINIMIZE = 6;
#endif
#ifndef SW_SHOWMINNOACTIVE
constexpr int SW_SHOWMINNOACTIVE = 7;
#endif
#ifndef SW_SHOWNA
constexpr int SW_SHOWNA = 8;
#endif
#ifndef SW_RESTORE
constexpr int SW_RESTORE = 9;
#endif
#ifndef SW_SHOWDEFAULT
constexpr int SW_SHOWDEFAULT = 10;
#endif

// Message box types and icons.
#ifndef MB_OK
constexpr UINT MB_OK = 0x00;
#endif
#ifndef MB_OKCANCEL
constexpr UINT MB_OKCANCEL = 0x01;
#endif
#ifndef MB_YESNO
constexpr UINT MB_YESNO = 0x04;
#endif
#ifndef MB_ICONERROR
constexpr UINT MB_ICONERROR = 0x10;
#endif
#ifndef MB_ICONQUESTION
constexpr UINT MB_ICONQUESTION = 0x20;
#endif
#ifndef MB_ICONWARNING
constexpr UINT MB_ICONWARNING = 0x30;
#endif
#ifndef MB_ICONINFORMATION
constexpr UINT MB_ICONINFORMATION = 0x40;
#endif

// Popup menu tracking flags.
#ifndef TPM_LEFTALIGN
constexpr UINT TPM_LEFTALIGN = 0x0000;
#endif
#ifndef TPM_TOPALIGN
constexpr UINT TPM_TOPALIGN = 0x0000;
#endif
#ifndef TPM_LEFTBUTTON
constexpr UINT TPM_LEFTBUTTON = 0x0000;
#endif
#ifndef TPM_CENTERALIGN
constexpr UINT TPM_CENTERALIGN = 0x0004;
#endif
#ifndef TPM_RIGHTALIGN
constexpr UINT TPM_RIGHTALIGN = 0x0008;
#endif
#ifndef TPM_VCENTERALIGN
constexpr UINT TPM_VCENTERALIGN = 0x0010;
#endif
#ifndef TPM_BOTTOMALIGN
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
#endif
#ifndef TPM_RETURNCMD
constexpr UINT TPM_RETURNCMD = 0x0100;
#endif

// The payload of WM_COPYDATA; lParam points at it for the length of the send.
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

#ifndef LOWORD
constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
#endif
#ifndef HIWORD
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
#endif
#ifndef MAKEWPARAM
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16);
}
#endif
// A screen or client position travels in one LPARAM as two signed 16-bit halves, x low and
// y high; negative coordinates (left of or above a screen) survive the round trip.
constexpr LPARAM MAKELPARAM_XY(int x, int y) {
    return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
#ifndef GET_X_LPARAM
constexpr int GET_X_LPARAM(LPARAM l) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(l & 0xFFFF));
}
#endif
#ifndef GET_Y_LPARAM
constexpr int GET_Y_LPARAM(LPARAM l) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((l >> 16) & 0xFFFF));
}
#endif

}  // namespace kov
