// Puts the engine's questions on screen. Main thread only.
#pragma once

#include "engine/Dialogs.h"

namespace vellmore::ui {

class WindowDialogs final : public Dialogs {
public:
    void openFiles(const FileRequest& request, std::function<void(const QStringList& paths)> chosen) override;
    void saveFile(const FileRequest& request, std::function<void(const QString& path)> chosen) override;
    void ask(const Question& question, std::function<void(int button)> answered) override;
};

} // namespace vellmore::ui
