/*
 * Checks painting of the 400 × 670 window from BMP files. The handheld picture fills the window,
 * and the 320 × 240 controller screen is copied on at (43, 120). A 100 × 80 radio picture, chosen
 * by whether the DI-1 is installed, goes in the bottom right corner. Also checked are the folder
 * search order and what shows when a picture is missing or has the wrong size.
 */
#include "shell/window_canvas.h"

#include <gtest/gtest.h>

#include "shell/bmp_test_file.h"
#include "support/fakes.h"

namespace zk {
namespace {

constexpr const char* kHandheld = "ZK-2 with blank screen area.bmp";
constexpr const char* kInstalled = "DI-1 Installed.bmp";
constexpr const char* kNotInstalled = "DI-1 Not Installed.bmp";

std::vector<std::uint8_t> Plain(int width, int height, std::uint32_t colour) {
  return test::MakeBmp(width, height, 24, false, [colour](int, int) { return colour; });
}

// Pixels are stored row by row, WindowCanvas::kWidth to a row.
std::uint32_t At(const WindowCanvas& canvas, int x, int y) {
  return canvas.Pixels()[static_cast<std::size_t>(y) * WindowCanvas::kWidth + x];
}

TEST(WindowCanvas, PaintsHandheldRadioPictureAndScreen) {
  test::TempFolder folder;
  test::WriteFile(folder.path() / kHandheld, Plain(400, 670, 0x112233));
  test::WriteFile(folder.path() / kInstalled, Plain(100, 80, 0x00FF00));
  test::WriteFile(folder.path() / kNotInstalled, Plain(100, 80, 0xFF0000));
  const std::vector<std::filesystem::path> folders{folder.path()};
  WindowCanvas canvas(LoadWindowPictures(folders));

  FrameBuffer screen;
  // The canvas shows this panel colour as 0xFF0000.
  screen.SetCurrentColour(0x001F);  // pure red on the panel
  screen.SetPixel(0, 0);
  screen.SetPixel(319, 239);

  canvas.Paint(false, screen);
  EXPECT_EQ(At(canvas, 0, 0), 0x112233u);
  // (42, 119) lies just outside the screen's top-left corner and shows the background; (44, 120)
  // is an unset screen pixel and is black.
  EXPECT_EQ(At(canvas, 42, 119), 0x112233u);
  EXPECT_EQ(At(canvas, 43, 120), 0xFF0000u);
  EXPECT_EQ(At(canvas, 362, 359), 0xFF0000u);
  EXPECT_EQ(At(canvas, 44, 120), 0x000000u);
  EXPECT_EQ(At(canvas, 363, 359), 0x112233u);
  // The radio picture covers (300, 590) to (399, 669); x 299 is still background.
  EXPECT_EQ(At(canvas, 300, 590), 0xFF0000u);
  EXPECT_EQ(At(canvas, 399, 669), 0xFF0000u);
  EXPECT_EQ(At(canvas, 299, 669), 0x112233u);

  // Painting with true chooses the installed picture.
  canvas.Paint(true, screen);
  EXPECT_EQ(At(canvas, 300, 590), 0x00FF00u);
}

TEST(WindowCanvas, MissingOrDamagedPicturesLeaveTheirAreaUnpainted) {
  test::TempFolder first;
  test::TempFolder second;
  // The first folder's handheld has the wrong size: it counts as missing and
  // the search goes on to the next folder.
  test::WriteFile(first.path() / kHandheld, Plain(399, 670, 0x0000FF));
  test::WriteFile(second.path() / kHandheld, Plain(400, 670, 0x445566));
  test::WriteFile(second.path() / kInstalled, Plain(100, 80, 0x00FF00));
  const std::vector<std::filesystem::path> folders{first.path(), second.path()};
  WindowCanvas canvas(LoadWindowPictures(folders));

  canvas.Paint(false, FrameBuffer{});
  EXPECT_EQ(At(canvas, 0, 0), 0x445566u);
  // No "not installed" picture: the handheld shows through.
  EXPECT_EQ(At(canvas, 350, 620), 0x445566u);

  // With no folders nothing loads: the handheld and radio areas keep kUnpainted, while the screen
  // area is still painted black from an empty frame buffer.
  WindowCanvas bare(LoadWindowPictures({}));
  bare.Paint(true, FrameBuffer{});
  EXPECT_EQ(At(bare, 0, 0), WindowCanvas::kUnpainted);
  EXPECT_EQ(At(bare, 350, 620), WindowCanvas::kUnpainted);
  EXPECT_EQ(At(bare, 43, 120), 0u);
}

TEST(WindowCanvas, PicturesAreSearchedHereThenBesideTheProgramThenInstalled) {
  // The search runs from the current folder to the program folder, then its resources, then
  // share/zk-simulator/resources beside the program folder's parent.
  const auto folders = PictureFolders("/opt/zk/bin");
  const std::vector<std::filesystem::path> expected{".", "/opt/zk/bin", "/opt/zk/bin/resources",
                                                    "/opt/zk/share/zk-simulator/resources"};
  EXPECT_EQ(folders, expected);
}

}  // namespace
}  // namespace zk
