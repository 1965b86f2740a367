#pragma once

// The page kinds the skin assigns to section items, and the page class of
// each. Kinds 7 to 11 (and any other) open nothing.

class CSettingPage;

inline constexpr int PAGE_KIND_RECORD_DISK = 1;
inline constexpr int PAGE_KIND_GENERAL = 2;
inline constexpr int PAGE_KIND_CAMERA = 3;
inline constexpr int PAGE_KIND_SENSOR = 4;
inline constexpr int PAGE_KIND_BACKUP_SCHEDULE = 5;
inline constexpr int PAGE_KIND_USERS = 6;
inline constexpr int PAGE_KIND_TEXT_CAPTURE = 12;

// A new page of that kind without a parent, or null for a kind without page.
// The single-page start has no text-capture page: it passes
// allowTextCapture false.
CSettingPage* CreatePageOfKind(int kind, bool allowTextCapture = true);
