// A stand-in for a voice-chat window. It prints each press. With "--toggle" its mute button has two states, with "--rename"
// it changes its name instead, and with neither there is none.
#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

int main(int count, char** arguments)
{
    const QApplication application(count, arguments);
    const QString mode = QApplication::arguments().value(1);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    for (const QString& name : {QString("Mute channel"), QString(mode.isEmpty() ? "Join" : "Mute")}) {
        auto* button = new QPushButton(name);
        button->setCheckable(mode == "--toggle");
        QObject::connect(button, button->isCheckable() ? &QPushButton::toggled : &QPushButton::clicked, [=] {
            std::printf("%s;", qPrintable(button->text()));
            std::fflush(stdout);
            if (mode == "--rename")
                button->setText(button->text() == "Mute" ? "Unmute" : "Mute");
        });
        layout->addWidget(button);
    }
    window.show();
    return QApplication::exec();
}
