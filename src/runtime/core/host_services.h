// The runtime's one door to the host. Everything else the runtime needs goes
// through the library; what it takes from the host directly is listed here,
// and no runtime file includes a host header but this one:
//   - game-path checks: path walking and the host's case-insensitive file
//     lookup (file existence and attributes of resolved game names);
//   - UTF-8 and UTF-16 for the runtime's own texts;
//   - the code-page conversion of the runtime's text conversions
//     (MultiByteToWideChar, WideCharToMultiByte; code page 0 is the host's
//     ANSI setting);
//   - the millisecond tick of the game random source;
//   - ending the process with an exit code; reading the key file beside the
//     program and the program's own path (CreateFileW, ReadFile,
//     CloseHandle, GetModuleFileNameA/W);
//   - the runtime utilities' folders and files (CreateDirectoryW,
//     SetCurrentDirectoryW, find, copy, move and delete, CreateFileW and
//     WriteFile, case-insensitive resolution for comparing folders) and the
//     clipboard (OpenClipboard, SetClipboardData with GlobalAlloc);
//   - the system locale's language name (GetLocaleInfoEx), the desktop's
//     depth (GetDC, GetDeviceCaps), the monitors (MonitorFromPoint,
//     GetMonitorInfoA, EnumDisplayMonitors), free memory
//     (GlobalMemoryStatusEx), the MIDI player's entries by name
//     (LoadLibraryW, GetProcAddress) and their signatures;
//   - message boxes; the game's private fonts (AddFontResourceExW,
//     RemoveFontResourceExW); HTTP and HTTPS (the wininet calls and
//     their host settings);
//   - the pixels of the library window's present surface, for the player's
//     capture of its last frame (WindowSurfacePixel);
//   - the scripted input of headless runs (keys, mouse and window focus
//     pushed into the event queue, a scripted pad) and the millisecond
//     tick the input layer reads the devices by;
//   - the mouse clip (ClientToScreen, ClipCursor) and the Windows version
//     record (GetVersionExA);
//   - the test-play debug window, a modeless text dialog, and the shell's
//     open operation for the file it saves (ShellExecuteW).
//   - the function keys' window commands (SendMessageW with the maximise
//     and restore system commands), the primary screen's size
//     (GetSystemMetrics), the Print Screen key's asynchronous state
//     (GetAsyncKeyState) and the screenshot's local time (GetLocalTime).
#pragma once

#include "host/codepage/codepage.h"
#include "host/file/file.h"
#include "host/file/path_parts.h"
#include "host/gdi/gdi.h"
#include "host/font/font.h"
#include "host/kernel/global_memory.h"
#include "host/kernel/object.h"
#include "host/kernel/settings.h"
#include "host/kernel/system_info.h"
#include "host/midi/midi_player.h"
#include "host/kernel/process.h"
#include "host/kernel/time.h"
#include "host/module.h"
#include "host/net/net.h"
#include "host/pad/pad.h"
#include "host/utf.h"
#include "host/window/message_box.h"
#include "host/window/shell_open.h"
#include "host/window/text_dialog.h"
#include "host/window/window.h"
