// Layout and picture files as they come from the import: any bytes. Every
// reader and drawing routine must stay within the file and finish.
#include <cstddef>
#include <cstdint>

#include "../tests/ui/layout_builder.h"

namespace {

zk::test::UiRig& Rig() {
  static zk::test::UiRig rig;
  return rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  zk::test::UiRig& rig = Rig();
  rig.fs.FsFormat();
  rig.fs.FsServiceUntilIdle();

  // The first byte picks the use; the rest follows a valid header, as the
  // file system only ever holds files with one.
  const bool picture = (data[0] & 1) != 0;
  zk::test::Bytes file = zk::test::Header(picture ? "P" : "KE PageFuzz", "Picture", "1.0");
  file.insert(file.end(), data + 1, data + size);
  const int index = rig.Store(file);
  if (index < 0) return 0;

  if (picture) {
    zk::PictureDimensions dimensions;
    rig.drawing.PictureSize(index, dimensions);
    rig.drawing.DrawImage(index, data[0] >> 1);
    rig.drawing.DrawImageReduced(index, 10, 20);
    rig.drawing.DrawImageBlock(index, data[0], 5, 5, 64, 64);
    return 0;
  }

  rig.widgets.SetLayoutName("KE PageFuzz");
  for (int record = 0; record < 24; ++record) {
    zk::Widget widget;
    if (rig.widgets.LoadButtonWidget(widget, record) == 1) rig.widgets.DrawWidget(widget);
    if (rig.widgets.LoadFieldWidget(widget, record) == 1)
      rig.widgets.DrawLabel(widget, "Fuzz 100 %");
    if (rig.widgets.LoadFieldWidget2(widget, record) == 1) rig.widgets.DrawBar(widget, 65535);
  }
  for (int image = 0; image < 8; ++image) {
    zk::Widget widget;
    widget.ImageNumber = static_cast<std::uint16_t>(image);
    rig.widgets.DrawWidget(widget);
  }
  rig.widgets.ImageCount(zk::kImageSourceLayout);
  return 0;
}
