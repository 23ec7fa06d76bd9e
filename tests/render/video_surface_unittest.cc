// The display rectangle that GetViewports fits into the client.

#include <gtest/gtest.h>

#include "render/recording_surface.h"

namespace {

// Checks how a picture is fitted into a client area with its aspect kept. Each table row sets up a
// fresh surface, calls GetViewports once and compares both the rectangle read back from the
// surface and the two output values with the row. A separate test covers null outputs.
struct ViewportCase {
  const char* name;
  int video_width;
  int video_height;
  // Orientation 1 with rotate 90 or 270 is expected to swap the aspect; rotate 90 with orientation
  // 0 keeps 1.778, so width 800 gives height 450.
  int orientation;
  int rotate;
  int client_width;
  int client_height;
  // The picture is centred: height 562 in a client of 800 leaves 238, so y is 119.
  int x, y, width, height;
};

const ViewportCase kCases[] = {
    // 1000 / 1.7777778 = 562.5 rounds to 562 (ties to even).
    {"letterbox_tie_to_even", 1920, 1080, 0, 0, 1000, 800, 0, 119, 1000, 562},
    {"exact_fit", 1920, 1080, 0, 0, 1600, 900, 0, 0, 1600, 900},
    {"letterbox_square_client", 1280, 720, 0, 0, 800, 800, 0, 175, 800, 450},
    {"four_by_three_exact", 640, 480, 0, 0, 1024, 768, 0, 0, 1024, 768},
    {"pillarbox_portrait", 1080, 1920, 0, 0, 1000, 800, 275, 0, 450, 800},
    // The swapped aspect 0.5625 x 1000 = 562.5 rounds to 562.
    {"turned_quarter_swaps", 1920, 1080, 1, 90, 800, 1000, 119, 0, 562, 1000},
    {"turned_three_quarters_swaps", 1920, 1080, 1, 270, 800, 1000, 119, 0, 562, 1000},
    {"rotation_without_orientation_flag", 1920, 1080, 0, 90, 800, 1000, 0, 275, 800, 450},
    {"half_turn_keeps_layout", 1920, 1080, 1, 180, 1000, 800, 0, 119, 1000, 562},
    {"empty_client_is_one_pixel", 1920, 1080, 0, 0, 0, 0, 0, 0, 1, 1},
    {"no_picture_width", 0, 1080, 0, 0, 1000, 800, 0, 0, 0, 0},
    {"no_picture_height", 1920, -4, 0, 0, 1000, 800, 0, 0, 0, 0},
    // 1001 x 1 fitted to height 800: width 800800 > 1001, so the height is
    // 1001 / 1001 = 1, rounded and made even: 0, then raised to 1.
    {"thin_strip_height_floor", 1001, 1, 0, 0, 1001, 800, 0, 400, 1001, 1},
    // Fitted to height the width 533.33 rounds to 533 and is made even: 532.
    {"computed_width_made_even", 640, 480, 0, 0, 1000, 400, 234, 0, 532, 400},
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside ViewportCase.
void PrintTo(const ViewportCase& c, std::ostream* os) {
  *os << c.name;
}

class GetViewportsTest : public testing::TestWithParam<ViewportCase> {};

TEST_P(GetViewportsTest, FitsPictureIntoClient) {
  const ViewportCase& c = GetParam();
  RecordingSurface surface;
  surface.set_video_width(c.video_width);
  surface.set_video_height(c.video_height);
  surface.set_orientation(c.orientation);
  surface.set_rotate(c.rotate);
  surface.set_client_width(c.client_width);
  surface.set_client_height(c.client_height);
  // No row expects -7, so an output left unwritten fails even in the rows that expect 0.
  int width = -7;
  int height = -7;
  surface.GetViewports(&width, &height);
  EXPECT_EQ(surface.display_x(), c.x);
  EXPECT_EQ(surface.display_y(), c.y);
  EXPECT_EQ(surface.display_width(), c.width);
  EXPECT_EQ(surface.display_height(), c.height);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         GetViewportsTest,
                         testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ViewportCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(GetViewportsTest, NullOutputsStillUpdateTheRectangle) {
  RecordingSurface surface;
  surface.set_video_width(1280);
  surface.set_video_height(720);
  surface.set_client_width(800);
  surface.set_client_height(800);
  surface.GetViewports(nullptr, nullptr);
  // 800 / 1.7777778 = 450, and half of the remaining 350 is 175.
  EXPECT_EQ(surface.display_y(), 175);
  EXPECT_EQ(surface.display_height(), 450);
  int width = 0;
  surface.GetViewports(&width, nullptr);
  EXPECT_EQ(width, 800);
}

}  // namespace
