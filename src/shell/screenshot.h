#pragma once

#include <filesystem>

#include "shell/window_canvas.h"

namespace zk {

// The window as a 400 x 670 PNG. False when the file cannot be written.
bool WriteWindowPng(const std::filesystem::path& file, const WindowCanvas& canvas);

// The window's picture key: a PNG of the window in `folder` (the data folder,
// beside the storage file), named after the local time and never over an
// existing file. Returns the file, or nothing when it could not be written.
std::filesystem::path SaveScreenshot(const std::filesystem::path& folder,
                                     const WindowCanvas& canvas);

}  // namespace zk
