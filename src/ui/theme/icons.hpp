// Code points of the icon font's glyphs the window draws, as UTF-8 strings
// ready to put inside a label.
#pragma once

namespace ui::theme::icon {

inline constexpr const char* kMail = "\xee\x84\x8f";       // U+E10F mail
inline constexpr const char* kCalendar = "\xee\x81\xa3";   // U+E063 calendar
inline constexpr const char* kPeople = "\xee\x86\xa4";     // U+E1A4 users
inline constexpr const char* kTodo = "\xee\x93\x83";       // U+E4C3 list-todo
inline constexpr const char* kSettings = "\xee\x85\x94";   // U+E154 settings
inline constexpr const char* kLogo = "\xee\x8d\xa9";       // U+E369 mails
inline constexpr const char* kSignIn = "\xee\x84\x8d";     // U+E10D log-in
inline constexpr const char* kClock = "\xee\x82\x87";      // U+E087 clock
inline constexpr const char* kQueued = "\xee\x85\x92";     // U+E152 send
inline constexpr const char* kAttention = "\xee\x86\x93";  // U+E193 triangle-alert
inline constexpr const char* kInfo = "\xee\x83\xb9";       // U+E0F9 info
inline constexpr const char* kError = "\xee\x81\xb7";      // U+E077 circle-alert
inline constexpr const char* kClose = "\xee\x86\xb2";      // U+E1B2 x
inline constexpr const char* kUndo = "\xee\x8a\xa1";       // U+E2A1 undo-2
// The mail groups of the ribbon, the sender card and the contact header.
inline constexpr const char* kCheck = "\xee\x81\xac";        // U+E06C check
inline constexpr const char* kStar = "\xee\x85\xb6";         // U+E176 star
inline constexpr const char* kPencil = "\xee\x93\xb0";       // U+E4F0 pencil-line
inline constexpr const char* kTrash = "\xee\x86\x8e";        // U+E18E trash-2
inline constexpr const char* kArchive = "\xee\x81\x81";      // U+E041 archive
inline constexpr const char* kAlarm = "\xee\x80\xba";        // U+E03A alarm-clock
inline constexpr const char* kFolder = "\xee\x83\x97";       // U+E0D7 folder
inline constexpr const char* kZap = "\xee\x86\xb4";          // U+E1B4 zap
inline constexpr const char* kMailOpen = "\xee\x8d\xa3";     // U+E363 mail-open
inline constexpr const char* kTag = "\xee\x85\xbf";          // U+E17F tag
inline constexpr const char* kFlag = "\xee\x83\x91";         // U+E0D1 flag
inline constexpr const char* kReply = "\xee\x88\xaa";        // U+E22A reply
inline constexpr const char* kReplyAll = "\xee\x88\xab";     // U+E22B reply-all
inline constexpr const char* kForward = "\xee\x88\xa9";      // U+E229 forward
inline constexpr const char* kChevronDown = "\xee\x81\xad";  // U+E06D chevron-down
inline constexpr const char* kChevronUp = "\xee\x81\xb0";    // U+E070 chevron-up
inline constexpr const char* kPhone = "\xee\x84\xb3";        // U+E133 phone
inline constexpr const char* kCopy = "\xee\x82\x9e";         // U+E09E copy
inline constexpr const char* kCalendarDays = "\xee\x8a\xb9";  // U+E2B9 calendar-days
inline constexpr const char* kInbox = "\xee\x83\xb7";         // U+E0F7 inbox
inline constexpr const char* kColumns = "\xee\x82\x98";       // U+E098 columns
inline constexpr const char* kRows = "\xee\x90\xb9";          // U+E439 rows
inline constexpr const char* kMaximize = "\xee\x84\x93";      // U+E113 maximize-2
inline constexpr const char* kMinimize = "\xee\x84\x9b";      // U+E11B minimize-2
inline constexpr const char* kPlus = "\xee\x84\xbd";          // U+E13D plus
inline constexpr const char* kLayoutGrid = "\xee\x83\xbf";    // U+E0FF layout-grid
inline constexpr const char* kPencilLine = kPencil;

// The Upcoming pane's.
inline constexpr const char* kChevronLeft = "\xee\x81\xae";   // U+E06E chevron-left
inline constexpr const char* kChevronRight = "\xee\x81\xaf";  // U+E06F chevron-right
inline constexpr const char* kEllipsis = "\xee\x82\xb6";      // U+E0B6 ellipsis
inline constexpr const char* kVideo = "\xee\x86\xa5";         // U+E1A5 video
inline constexpr const char* kUserPlus = "\xee\x86\xa2";      // U+E1A2 user-plus
inline constexpr const char* kClock4 = "\xee\x89\x91";        // U+E251 clock-4
inline constexpr const char* kCalendarPlus = "\xee\x8a\xbc";  // U+E2BC calendar-plus
inline constexpr const char* kCircleHelp = "\xee\x82\x82";    // U+E082 circle-help
inline constexpr const char* kMapPin = "\xee\x84\x91";        // U+E111 map-pin

// The settings pages'.
inline constexpr const char* kBell = "\xee\x81\x99";      // U+E059 bell
inline constexpr const char* kSparkles = "\xee\x90\x92";  // U+E412 sparkles
inline constexpr const char* kDownload = "\xee\x82\xb2";  // U+E0B2 download
inline constexpr const char* kFileText = "\xee\x83\x8c";  // U+E0CC file-text
// The sign-in window and the Connection page.
inline constexpr const char* kExternalLink = "\xee\x82\xb9";  // U+E0B9 external-link
inline constexpr const char* kKeyboard = "\xee\x8a\x84";      // U+E284 keyboard
inline constexpr const char* kRefresh = "\xee\x85\x85";       // U+E145 refresh-cw
inline constexpr const char* kShieldAlert = "\xee\x87\xbe";   // U+E1FE shield-alert
inline constexpr const char* kSignOut = "\xee\x84\x8e";       // U+E10E log-out
// The Signatures page.
inline constexpr const char* kLock = "\xee\x84\x8b";         // U+E10B lock
inline constexpr const char* kShieldCheck = "\xee\x87\xbf";  // U+E1FF shield-check
inline constexpr const char* kCode = "\xee\x82\x93";         // U+E093 code

// The ribbon's groups.
inline constexpr const char* kMailPlus = "\xee\x8d\xa4";          // U+E364 mail-plus
inline constexpr const char* kPanelLeft = "\xee\x84\xaa";         // U+E12A panel-left
inline constexpr const char* kLayoutPanelLeft = "\xee\x91\xb0";   // U+E470 layout-panel-left
inline constexpr const char* kSplitRight = "\xee\x8e\xb6";  // U+E3B6 split-square-horizontal
inline constexpr const char* kSplitDown = "\xee\x8e\xb7";   // U+E3B7 split-square-vertical
inline constexpr const char* kMessageSquare = "\xee\x84\x97";  // U+E117 message-square
inline constexpr const char* kMinus = "\xee\x84\x9c";          // U+E11C minus
inline constexpr const char* kFolderPlus = "\xee\x83\x99";     // U+E0D9 folder-plus
inline constexpr const char* kDatabase = "\xee\x82\xad";       // U+E0AD database
inline constexpr const char* kRotateCcw = "\xee\x85\x88";      // U+E148 rotate-ccw
inline constexpr const char* kWifiOff = "\xee\x86\xaf";        // U+E1AF wifi-off
inline constexpr const char* kHardDrive = "\xee\x83\xad";      // U+E0ED hard-drive
inline constexpr const char* kUpload = "\xee\x86\x9e";         // U+E19E upload
inline constexpr const char* kSliders = "\xee\x8a\x9a";        // U+E29A sliders-horizontal
inline constexpr const char* kCircleDot = "\xee\x8d\x85";      // U+E345 circle-dot
inline constexpr const char* kTextSearch = "\xee\x96\xad";     // U+E5AD text-search
inline constexpr const char* kBan = "\xee\x81\x91";            // U+E051 ban

// Every glyph the window draws, by name and code point: the glyphs baked
// into the atlas, checked against the font's own list.
struct Named {
  const char* name;
  unsigned code;
};
inline constexpr Named kAll[] = {
    {"mail", 0xE10F},
    {"calendar", 0xE063},
    {"users", 0xE1A4},
    {"list-todo", 0xE4C3},
    {"settings", 0xE154},
    {"mails", 0xE369},
    {"log-in", 0xE10D},
    {"clock", 0xE087},
    {"send", 0xE152},
    {"triangle-alert", 0xE193},
    {"info", 0xE0F9},
    {"circle-alert", 0xE077},
    {"x", 0xE1B2},
    {"undo-2", 0xE2A1},
    {"send-horizontal", 0xE4F2},
    {"alarm-clock", 0xE03A},
    {"check", 0xE06C},
    {"clipboard-check", 0xE219},
    // The reading pane's.
    {"copy", 0xE09E},
    {"image", 0xE0F6},
    {"download", 0xE0B2},
    {"table", 0xE17D},
    {"code", 0xE093},
    {"ellipsis", 0xE0B6},
    {"sparkles", 0xE412},
    {"external-link", 0xE0B9},
    {"paperclip", 0xE12D},
    {"tag", 0xE17F},
    // The tag picker's partial mark, the tag colour menu and a tag not on
    // the server yet.
    {"minus", 0xE11C},
    {"circle", 0xE076},
    {"cloud-off", 0xE08D},
    {"plus", 0xE13D},
    {"lock", 0xE10B},
    {"hash", 0xE0EF},
    {"phone", 0xE133},
    {"at-sign", 0xE04E},
    {"monitor", 0xE11D},
    {"map-pin", 0xE111},
    {"link", 0xE102},
    {"flag", 0xE0D1},
    {"pencil-line", 0xE4F0},
    {"reply", 0xE22A},
    {"reply-all", 0xE22B},
    {"forward", 0xE229},
    {"refresh-cw", 0xE145},
    {"bell", 0xE059},
    {"file-text", 0xE0CC},
    // The mail groups of the ribbon, the sender card and the contact header.
    {"star", 0xE176},
    {"trash-2", 0xE18E},
    {"archive", 0xE041},
    {"folder", 0xE0D7},
    {"zap", 0xE1B4},
    {"mail-open", 0xE363},
    {"chevron-down", 0xE06D},
    {"chevron-up", 0xE070},
    {"calendar-days", 0xE2B9},
    {"inbox", 0xE0F7},
    {"columns", 0xE098},
    {"rows", 0xE439},
    {"maximize-2", 0xE113},
    {"minimize-2", 0xE11B},
    {"layout-grid", 0xE0FF},
    {"moon", 0xE11E},
    {"sun", 0xE178},
    // The folder pane, the message rows and the search box.
    {"mailbox", 0xE3D4},
    {"chevron-right", 0xE06F},
    {"chevron-left", 0xE06E},
    {"ban", 0xE051},
    {"upload", 0xE19E},
    {"search", 0xE151},
    {"user", 0xE19F},
    {"filter", 0xE0DC},
    // The composer's formatting toolbar and signature row.
    {"bold", 0xE05D},
    {"italic", 0xE0FB},
    {"strikethrough", 0xE177},
    {"heading", 0xE384},
    {"list", 0xE106},
    {"list-ordered", 0xE1D1},
    {"text-quote", 0xE49E},
    {"square-terminal", 0xE20A},
    {"separator-horizontal", 0xE1C8},
    {"notebook-pen", 0xE596},
    {"circle-help", 0xE082},
    {"shield-check", 0xE1FF},
    // The folder pane's menus and the message menus.
    {"folder-plus", 0xE0D9},
    {"rotate-ccw", 0xE148},
    {"database", 0xE0AD},
    {"share-2", 0xE156},
    {"calendar-plus", 0xE2BC},
    {"bell-off", 0xE05A},
    {"text-search", 0xE5AD},
    {"sliders-horizontal", 0xE29A},
    // The sign-in window and the Connection page.
    {"keyboard", 0xE284},
    {"shield-alert", 0xE1FE},
    {"log-out", 0xE10E},
    // The rules windows' server badge and server row.
    {"cloud", 0xE088},
    // The Upcoming pane's.
    {"video", 0xE1A5},
    {"user-plus", 0xE1A2},
    {"clock-4", 0xE251},
    // The ribbon's groups.
    {"mail-plus", 0xE364},
    {"panel-left", 0xE12A},
    {"layout-panel-left", 0xE470},
    {"split-square-horizontal", 0xE3B6},
    {"split-square-vertical", 0xE3B7},
    {"message-square", 0xE117},
    {"wifi-off", 0xE1AF},
    {"hard-drive", 0xE0ED},
    {"circle-dot", 0xE345},
    // The team windows' and the read-status line's.
    {"eye", 0xE0BA},
    {"eye-off", 0xE0BB},
};

}  // namespace ui::theme::icon
