#include "ui/main-window/WindowDialogs.h"

#include "ui/kit/Dialogs.h"

#include <QWidget>

namespace vellmore::ui {

namespace {

void chooseFiles(FileQuestion::Kind kind, const Dialogs::FileRequest& request, std::function<void(const QStringList&)> chosen)
{
    askFiles({.kind = kind,
                 .title = L("Vellmore Live"),
                 .message = request.message,
                 .extensions = request.extensions,
                 .fileName = request.suggestedName},
        [chosen](const QStringList& paths) {
            if (!paths.isEmpty())
                chosen(paths);
        });
}

} // namespace

void WindowDialogs::openFiles(const FileRequest& request, std::function<void(const QStringList&)> chosen)
{
    chooseFiles(request.multiple ? FileQuestion::Kind::openMany : FileQuestion::Kind::openOne, request, std::move(chosen));
}

void WindowDialogs::saveFile(const FileRequest& request, std::function<void(const QString&)> chosen)
{
    chooseFiles(FileQuestion::Kind::save, request, [chosen](const QStringList& paths) { chosen(paths.first()); });
}

void WindowDialogs::ask(const Question& question, std::function<void(int)> answered)
{
    Alert alert{question.message, question.informativeText};
    const QStringList titles = question.buttons.isEmpty() ? QStringList{L("OK")} : question.buttons;
    for (int index = 0; index < titles.size(); ++index) {
        const auto answer = [=] {
            if (answered)
                answered(index);
        };
        alert.buttons.push_back(
            {titles[index], answer, index == titles.size() - 1 ? AlertButton::Role::cancel : AlertButton::Role::normal});
    }
    // The question may come from a hot key or a floating window, while another application is in front.
    showAlert(std::move(alert))->activateWindow();
}

} // namespace vellmore::ui
