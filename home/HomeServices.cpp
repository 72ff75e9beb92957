#include "home/HomeServices.h"

namespace nimbra::services {

// One home for each interface's vtable.
MainViewDelegate::~MainViewDelegate() = default;
ItemPage::~ItemPage() = default;
SelectedPersonDelegate::~SelectedPersonDelegate() = default;
PersonPicker::~PersonPicker() = default;
BrowseList::~BrowseList() = default;
PaletteDelegate::~PaletteDelegate() = default;
Palette::~Palette() = default;
ProcessScreen::~ProcessScreen() = default;
DocumentsViewControllerDelegate::~DocumentsViewControllerDelegate() = default;
DocumentViewer::~DocumentViewer() = default;

}  // namespace nimbra::services
