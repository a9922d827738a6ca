// <windows.h> for the window layer's Win32 files. The program's own window functions
// (kov::SendMessage, kov::MessageBox, CWindowBase::DefWindowProc, Canvas::DrawText, ...)
// carry the names that <windows.h> turns into macros for its wide and narrow variants; the
// macros go, so that those names mean the program's functions in every file, and the
// Win32 functions are called by their wide names (::SendMessageW, ::MessageBoxW).
// Message numbers and the other constants are macros of the same values as the program's
// constants (winapi/win_types.h steps aside for them).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef CreateDialog
#undef CreateFont
#undef CreateWindow
#undef DefWindowProc
#undef DialogBox
#undef DispatchMessage
#undef DrawText
#undef FindWindow
#undef GetClassName
#undef GetMessage
#undef GetModuleFileName
#undef GetObject
#undef GetWindowText
#undef LoadImage
#undef LoadString
#undef MessageBox
#undef PeekMessage
#undef PostMessage
#undef RegisterClass
#undef SendMessage
#undef SetWindowText
