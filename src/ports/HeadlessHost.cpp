#include "ports/HeadlessHost.h"

namespace qv {

MsgAnswer HeadlessHost::MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons)
{
    messages.push_back({text, icon, buttons});
    if (!answers.empty()) {
        MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    return (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) ? MsgAnswer::Yes
                                                                               : MsgAnswer::Ok;
}

QString HeadlessHost::SaveFileDialog(const QString& filter, const QString&, const QString&)
{
    dialogFilters << filter;
    if (saveDialogAnswers.empty())
        return {};
    QString a = saveDialogAnswers.front();
    saveDialogAnswers.pop_front();
    return a;
}

QString HeadlessHost::OpenFileDialog(const QString& filter, const QString&)
{
    dialogFilters << filter;
    if (openDialogAnswers.empty())
        return {};
    QString a = openDialogAnswers.front();
    openDialogAnswers.pop_front();
    return a;
}

std::optional<QString> HeadlessHost::InputBox(const QString&, const QString&)
{
    if (inputAnswers.empty())
        return std::nullopt;
    auto a = inputAnswers.front();
    inputAnswers.pop_front();
    return a;
}

bool HeadlessHost::SetDisplayRefreshRunning(bool running)
{
    const bool was = displayRefreshRunning;
    displayRefreshRunning = running;
    displayRefreshHistory.push_back(running);
    return was;
}

void HeadlessHost::SetStatusPanel(const QString& text, int markPicture)
{
    statusText = text;
    statusPicture = markPicture;
    statusHistory << text;
}

void HeadlessHost::SetBusyPanel(int picture, const QString& text)
{
    busyPicture = picture;
    busyText = text;
}

} // namespace qv
