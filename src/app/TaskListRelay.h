#pragma once
// Passes the task list's announcements on to the screen's task grid through the window host:
// a removal pauses the one-second display refresh and, with redraw, rebuilds the grid and
// selects the row; bulk changes rebuild it; a task changed in place redraws its row. The
// program-wide object wires one to its list; tests build one over a HeadlessHost.
#include "ports/WindowHost.h"
#include "tasks/TaskList.h"

namespace qv {

class TaskListRelay final : public TaskListListener {
public:
    explicit TaskListRelay(WindowHost& host) : m_host(host) {}

    bool TaskRemoving(int) override { return m_host.SetDisplayRefreshRunning(false); }
    void TaskRemoved(int, bool redraw, int selectRow, bool refreshWasRunning) override {
        m_host.SetDisplayRefreshRunning(refreshWasRunning);
        if (redraw) {
            m_host.RebuildTaskGrid();
            m_host.SelectTaskRow(selectRow);
        }
    }
    void TasksChanged() override { m_host.RebuildTaskGrid(); }
    void TaskChanged(int index) override { m_host.RenderTaskRow(index); }

private:
    WindowHost& m_host;
};

} // namespace qv
