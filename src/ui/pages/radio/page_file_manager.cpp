/*
 * Loads the file manager layout's buttons and draws only the first one.
 */
#include "ui/pages/radio/page_file_manager.h"

namespace zk {

void PageFileManager::PageLoad() {
  UseLayout("KE PageFileManager");
  LoadButtons(b_);
}

void PageFileManager::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[0]);
}

}  // namespace zk
