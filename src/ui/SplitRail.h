#pragma once
// The splitter rail between the task grid and the pane under it (web or console). The setting
// SPLIT is the split line's offset inside the rail, which starts kRailTop pixels below the top
// of the grid and runs down to the status bar: pressing or dragging sets it to the pointer's
// offset, clamped to 0 (above the rail) and the rail's height (below it). While neither pane
// shows, the grid runs down to the rail's bottom whatever SPLIT holds.
//
// RailSplitter is the vertical splitter that carries the grid and the pane; its handle is
// drawn with the small white grip of the rail at its left end.
#include <QSplitter>
#include <QSplitterHandle>

namespace qv {

// SPLIT for a pointer `y` pixels below the rail's top.
int SplitFromRail(int y, int railHeight);
// The grid's height for SPLIT: rail top + SPLIT, within 0 and the room there is (`room`: the
// splitter's height less its handle).
int GridHeightForSplit(int split, int railTop, int room);

class RailSplitter : public QSplitter {
    Q_OBJECT
public:
    // The rail's width, over which the handle's grip is drawn.
    static constexpr int kRailWidth = 13;
    explicit RailSplitter(QWidget* parent = nullptr);

Q_SIGNALS:
    // The left button pressed or moved on the handle, at `y` in the splitter's coordinates.
    // The owner sets SPLIT from it and lays the panes out again (the handle does not move by
    // itself).
    void RailPointer(int y);
    // The splitter changed its size (its own redistribution of the panes has run): the owner
    // puts the split line back where SPLIT says.
    void RailResized();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace qv
