// The program's resource numbers: dialog templates, the controls inside them, strings,
// PNG pictures and the icon. The numbers are fixed: skins address pictures by them
// ("res://module/PNG/id") and the dialogs find their controls by them.
#pragma once

namespace kov {

// Dialog templates.
constexpr int IDD_MAIN = 129;
// The main window's template names a window class of its own, so that another instance and
// the skin reload request find the window by class.
constexpr const char* kMainWindowClass = "KovUDiskIdentity";
constexpr int IDD_READY_PAGE = 201;
constexpr int IDD_CHECKING_PAGE = 202;
constexpr int IDD_FAILED_PAGE = 214;
constexpr int IDD_SHRUNK_PAGE = 215;
constexpr int IDD_NORMAL_PAGE = 216;
constexpr int IDD_CANCEL_CONFIRM = 227;
constexpr int IDD_RISK_NOTICE = 228;

// Controls. One id may serve different roles in different templates (1001 is the title
// of every page and the heading of the risk notice).
constexpr int IDC_START = 1000;
constexpr int IDC_TITLE = 1001;
constexpr int IDC_PICTURE = 1002;
constexpr int IDC_CHECKING_TEXT = 1003;
constexpr int IDC_CANCEL_CHECK = 1004;
constexpr int IDC_FAILED_TEXT = 1006;
constexpr int IDC_RETEST = 1007;
constexpr int IDC_OTHER_DRIVE = 1010;
constexpr int IDC_BACK = 1012;
constexpr int IDC_ADVICE = 1013;
constexpr int IDC_SHARE_LABEL = 1014;
constexpr int IDC_SHARE_LINK = 1016;
constexpr int IDC_SHRUNK_COMPARE = 1017;
constexpr int IDC_RISK_POINT1 = 1018;
constexpr int IDC_RISK_POINT2 = 1019;
constexpr int IDC_ACCEPT_RISK = 1020;
constexpr int IDC_LEGEND_REAL_SWATCH = 1021;
constexpr int IDC_LEGEND_SHRUNK_SWATCH = 1022;
constexpr int IDC_LEGEND_REAL = 1023;
constexpr int IDC_LEGEND_SHRUNK = 1024;
constexpr int IDC_CONFIRM_STOP = 1025;
constexpr int IDC_KEEP_CHECKING = 1026;
constexpr int IDC_CONFIRM_TEXT = 1027;
constexpr int IDC_NORMAL_COMPARE = 1028;
constexpr int IDC_SHARE_ICON = 1029;
constexpr int IDC_HINT_LABEL = 1030;
constexpr int IDC_HINT_TEXT = 1031;
// The skin's caption bar inside a skinned top-level window.
constexpr int IDC_SKIN_CAPTION = 32700;

// Strings.
constexpr int IDS_APP_TITLE = 129;
constexpr int IDS_NOTICE_HEADING = 130;
constexpr int IDS_NOTICE_BODY = 131;
constexpr int IDS_FAILED_MARKUP = 132;
constexpr int IDS_SHRUNK_HEADLINE = 133;
constexpr int IDS_FAILED_TEXT = 135;
constexpr int IDS_READY_TITLE = 138;
constexpr int IDS_SHRUNK_ADVICE = 139;
constexpr int IDS_SHRUNK_COMPARE = 140;
constexpr int IDS_SHARE_SHRUNK = 141;
constexpr int IDS_SHARE_NORMAL = 142;
constexpr int IDS_LEGEND_REAL = 143;
constexpr int IDS_LEGEND_SHRUNK = 144;
constexpr int IDS_NO_DRIVE_TITLE = 145;
constexpr int IDS_DRIVE_IN_USE = 146;
constexpr int IDS_CONFIRM_STOP = 147;
constexpr int IDS_CANCELLING = 148;
constexpr int IDS_NORMAL_HEADLINE = 149;
constexpr int IDS_NORMAL_COMPARE = 150;
constexpr int IDS_WRITE_PROTECTED = 151;
constexpr int IDS_UNREADABLE = 152;
constexpr int IDS_TOO_SMALL = 153;
// Beyond the table's range: a desktop user's checks go through the system's disk service.
constexpr int IDS_NEEDS_AUTHORIZATION = 160;
constexpr int IDS_NEEDS_DISK_ACCESS = 161;
// The check could not write its recovery journal: it stopped and put back what it changed.
constexpr int IDS_JOURNAL_UNWRITABLE = 162;

// PNG pictures.
constexpr int IDB_START_BUTTON = 206;
constexpr int IDB_PROGRESS_TRACK = 208;
constexpr int IDB_PROGRESS_FILL = 209;
constexpr int IDB_PROGRESS_FILL_ENDS = 210;
constexpr int IDB_NOTICE_BOX = 211;
constexpr int IDB_WINDOW_BACKGROUND = 212;
constexpr int IDB_BUTTON = 213;
constexpr int IDB_DRIVE_NONE = 217;
constexpr int IDB_DRIVE_WARNING = 221;
constexpr int IDB_DRIVE_TICK = 222;
constexpr int IDB_BODY_FILLED = 223;
constexpr int IDB_DRIVE_READY = 224;
constexpr int IDB_BODY_EMPTY = 225;
constexpr int IDB_SHARE_ICON = 226;
constexpr int IDB_LEGEND_REAL = 229;
constexpr int IDB_LEGEND_SHRUNK = 230;
constexpr int IDB_TICK_FRAMES = 232;

// The program icon.
constexpr int IDI_PROGRAM = 128;

}  // namespace kov
