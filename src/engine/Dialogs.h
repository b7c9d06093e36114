// What the engine asks of the user. ui/ implements it; every answer comes later, on the main thread.
#pragma once

#include <QStringList>

#include <functional>

namespace vellmore {

class Dialogs {
public:
    struct FileRequest {
        QString message;
        QStringList extensions; // lower case, without the dot
        bool multiple = false;
        QString suggestedName; // when saving
    };
    struct Question {
        QString message;
        QString informativeText;
        QStringList buttons; // the first goes ahead, the last is also the answer to Escape
    };

    virtual ~Dialogs() = default;

    // `chosen` is not called when the user cancels.
    virtual void openFiles(const FileRequest& request, std::function<void(const QStringList& paths)> chosen) = 0;
    virtual void saveFile(const FileRequest& request, std::function<void(const QString& path)> chosen) = 0;
    // Works whether or not the main window is on screen.
    virtual void ask(const Question& question, std::function<void(int button)> answered) = 0;
};

} // namespace vellmore
