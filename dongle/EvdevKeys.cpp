#include "dongle/EvdevKeys.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vidmira::mirakey {
namespace {

using Pair = std::pair<std::uint32_t, std::uint16_t>;

// (evdev code, virtual key code), sorted by evdev code.
constexpr std::array keyPairs = {
    Pair{1, 53},    // Esc
    Pair{2, 18},    Pair{3, 19},   Pair{4, 20},   Pair{5, 21},   Pair{6, 23}, // 1 2 3 4 5
    Pair{7, 22},    Pair{8, 26},   Pair{9, 28},   Pair{10, 25},  Pair{11, 29}, // 6 7 8 9 0
    Pair{12, 27},   Pair{13, 24},  Pair{14, 51},  Pair{15, 48},                // - = Backspace Tab
    Pair{16, 12},   Pair{17, 13},  Pair{18, 14},  Pair{19, 15},  Pair{20, 17}, // Q W E R T
    Pair{21, 16},   Pair{22, 32},  Pair{23, 34},  Pair{24, 31},  Pair{25, 35}, // Y U I O P
    Pair{26, 33},   Pair{27, 30},  Pair{28, 36},  Pair{29, 59},                // [ ] Enter LeftCtrl
    Pair{30, 0},    Pair{31, 1},   Pair{32, 2},   Pair{33, 3},   Pair{34, 5},  // A S D F G
    Pair{35, 4},    Pair{36, 38},  Pair{37, 40},  Pair{38, 37},                // H J K L
    Pair{39, 41},   Pair{40, 39},  Pair{41, 50},  Pair{42, 56},  Pair{43, 42}, // ; ' ` LeftShift '\'
    Pair{44, 6},    Pair{45, 7},   Pair{46, 8},   Pair{47, 9},   Pair{48, 11}, // Z X C V B
    Pair{49, 45},   Pair{50, 46},  Pair{51, 43},  Pair{52, 47},  Pair{53, 44}, // N M , . /
    Pair{54, 60},   Pair{55, 67},  Pair{56, 58},  Pair{57, 49},  Pair{58, 57}, // RightShift KP* LeftAlt Space Caps
    Pair{59, 122},  Pair{60, 120}, Pair{61, 99},  Pair{62, 118}, Pair{63, 96}, // F1 F2 F3 F4 F5
    Pair{64, 97},   Pair{65, 98},  Pair{66, 100}, Pair{67, 101}, Pair{68, 109}, // F6 F7 F8 F9 F10
    Pair{69, 71},   Pair{70, 107},                                             // NumLock ScrollLock
    Pair{71, 89},   Pair{72, 91},  Pair{73, 92},  Pair{74, 78},                // KP7 KP8 KP9 KP-
    Pair{75, 86},   Pair{76, 87},  Pair{77, 88},  Pair{78, 69},                // KP4 KP5 KP6 KP+
    Pair{79, 83},   Pair{80, 84},  Pair{81, 85},  Pair{82, 82},  Pair{83, 65}, // KP1 KP2 KP3 KP0 KP.
    Pair{86, 10},   Pair{87, 103}, Pair{88, 111}, Pair{89, 94},                // ISO key F11 F12 Ro
    Pair{95, 95},   Pair{96, 76},  Pair{97, 62},  Pair{98, 75},  Pair{99, 105}, // KP, KPEnter RightCtrl KP/ SysRq
    Pair{100, 61},  Pair{102, 115}, Pair{103, 126}, Pair{104, 116},            // RightAlt Home Up PgUp
    Pair{105, 123}, Pair{106, 124}, Pair{107, 119}, Pair{108, 125},            // Left Right End Down
    Pair{109, 121}, Pair{110, 106}, Pair{111, 117},                            // PgDown Insert Delete
    Pair{113, 74},  Pair{114, 73},  Pair{115, 72},  Pair{117, 81},  Pair{119, 113}, // Mute VolDown VolUp KP= Pause
    Pair{122, 104}, Pair{123, 102}, Pair{124, 93},  Pair{125, 55},  Pair{126, 54}, // Kana Eisu Yen LeftMeta RightMeta
    Pair{127, 110}, Pair{138, 114},                                            // Compose (context menu) Help
    Pair{183, 105}, Pair{184, 107}, Pair{185, 113}, Pair{186, 106},            // F13 F14 F15 F16
    Pair{187, 64},  Pair{188, 79},  Pair{189, 80},  Pair{190, 90},             // F17 F18 F19 F20
    Pair{464, 63},                                                             // Fn
};

using MediaPair = std::pair<std::uint32_t, int>;

// (evdev code, media-key type), sorted by evdev code.
constexpr std::array mediaPairs = {
    MediaPair{113, 7},  // Mute
    MediaPair{114, 1},  // Volume Down
    MediaPair{115, 0},  // Volume Up
    MediaPair{116, 6},  // Power
    MediaPair{161, 14}, // Eject
    MediaPair{163, 17}, // Next Song
    MediaPair{164, 16}, // Play/Pause
    MediaPair{165, 18}, // Previous Song
    MediaPair{168, 20}, // Rewind
    MediaPair{200, 16}, // Play
    MediaPair{201, 16}, // Pause
    MediaPair{208, 19}, // Fast Forward
    MediaPair{224, 3},  // Brightness Down
    MediaPair{225, 2},  // Brightness Up
};

template <typename Table>
auto find(const Table& table, std::uint32_t code) -> std::optional<typename Table::value_type::second_type>
{
    auto it = std::lower_bound(table.begin(), table.end(), code,
                               [](const auto& entry, std::uint32_t wanted) { return entry.first < wanted; });
    if (it == table.end() || it->first != code)
        return std::nullopt;
    return it->second;
}

} // namespace

std::optional<std::uint16_t> macKeyCode(std::uint32_t evdevCode)
{
    return find(keyPairs, evdevCode);
}

std::optional<int> mediaKeyType(std::uint32_t evdevCode)
{
    return find(mediaPairs, evdevCode);
}

} // namespace vidmira::mirakey

namespace vidmira::mirakey {
static_assert(std::is_sorted(keyPairs.begin(), keyPairs.end()), "looked up by binary search");
static_assert(std::is_sorted(mediaPairs.begin(), mediaPairs.end()), "looked up by binary search");
} // namespace vidmira::mirakey
