#pragma once
// What happens when the web pane has completed a page: the item it shows is read into the
// previewed slot and the preview is redrawn (tour/ItemPreview.h composes what it shows).
#include <QString>
#include <functional>

namespace qv {

struct AppContext;

// What the web pane has completed, read into the previewed slot (slot 0): the busy lamp goes
// off and the slot is emptied; when the address shows an auction, the window is disabled,
// `showProgress(true)` is called, the item is read (Yahoo! with its ID and the address, Rakuten
// with its key), `showProgress(false)` and the window is enabled again. Unless the tour is
// running the preview is redrawn then (MainWindowFrame::ShowItemPreview).
struct PagePreviewOutcome {
    bool recognised = false; // the address shows an auction of one of the sites
    bool shown = false;      // the preview was redrawn (the page body may take the focus)
};
PagePreviewOutcome PreviewWebPage(AppContext& ctx, const QString& address, bool tourRunning,
                                  const std::function<void(bool)>& showProgress);

} // namespace qv
