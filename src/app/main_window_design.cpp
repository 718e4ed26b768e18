/*
 * Holds the main window's one design as a constant: its title, sizes, hyperlink colours and nine
 * controls. MainWindowDesign::Control indexes the controls array by the ControlId value, so the
 * entries must stay in enum order. NextTabStop walks them in this order too, which makes the tab
 * order link box, address box, button. The hyperlink boxes take no text; their target is drawn as
 * their caption. 标签4 starts empty and receives the saved file's path.
 */
#include "app/main_window.h"

namespace sl {

namespace {

// Label text colours: 标签1 black, 标签2 and 标签3 red, 标签4 magenta. Hyperlink boxes use the three
// hyperlink colours instead.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kMagenta{255, 0, 255};

using K = ControlKind;

// A fixed single frame is 3 pixels on each side and the title bar 25 above
// the top one, so 537 x 251 outside leaves 531 x 220 for the controls.
const MainWindowDesign kDesign{
    .title = "网页链接获取工具（只能通过网站地图获取）",
    .outerWidth = 537,
    .outerHeight = 251,
    .clientWidth = 531,
    .clientHeight = 220,
    .hyperlinkNormal = {0, 0, 255},
    .hyperlinkHover = {0, 120, 215},
    .hyperlinkVisited = {128, 0, 0},
    .controls = {{
        {.id = ControlId::编辑框_链接,
         .name = "编辑框_链接",
         .kind = K::kMultiLineEdit,
         .rect = {16, 16, 256, 136},
         .tabStop = true,
         .scrollBarMode = kNoScrollBars},
        {.id = ControlId::标签1,
         .name = "标签1",
         .kind = K::kLabel,
         .rect = {280, 16, 48, 32},
         .text = "网站地图",
         .textColour = kBlack},
        {.id = ControlId::编辑框_地图,
         .name = "编辑框_地图",
         .kind = K::kSingleLineEdit,
         .rect = {336, 16, 192, 32},
         .tabStop = true,
         .scrollBarMode = kNoScrollBars},
        {.id = ControlId::按钮1,
         .name = "按钮1",
         .kind = K::kButton,
         .rect = {320, 88, 168, 48},
         .text = "提取并保存",
         .tabStop = true},
        {.id = ControlId::标签2,
         .name = "标签2",
         .kind = K::kLabel,
         .rect = {16, 160, 72, 24},
         .text = "青禾资源网：",
         .textColour = kRed},
        {.id = ControlId::超级链接框1,
         .name = "超级链接框1",
         .kind = K::kHyperlink,
         .rect = {88, 160, 184, 24},
         .target = "https://www.sitemaps.org/"},
        {.id = ControlId::标签3,
         .name = "标签3",
         .kind = K::kLabel,
         .rect = {272, 160, 72, 24},
         .text = "青禾互联：",
         .textColour = kRed},
        {.id = ControlId::超级链接框2,
         .name = "超级链接框2",
         .kind = K::kHyperlink,
         .rect = {352, 160, 176, 24},
         .target = "https://www.robotstxt.org/"},
        {.id = ControlId::标签4,
         .name = "标签4",
         .kind = K::kLabel,
         .rect = {16, 192, 496, 24},
         .textColour = kMagenta},
    }},
};

}  // namespace

// A reference to a constant with static storage, so callers may keep it for the whole run.
const MainWindowDesign& TheMainWindowDesign() { return kDesign; }

}  // namespace sl
