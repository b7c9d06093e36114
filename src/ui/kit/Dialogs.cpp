#include "ui/kit/Dialogs.h"

#include "ui/kit/Kit.h"
#include "ui/kit/detail/Surface.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

namespace vellmore::ui {

namespace {

constexpr int alertWidth = 400;

/// A modal window that takes its content's size, and scrolls on a screen too small for it.
class SheetWindow final : public QDialog {
public:
    SheetWindow(QWidget* parent, const QString& title)
        : QDialog(parent)
    {
        setWindowTitle(title.isEmpty() ? L("Vellmore Live") : title);
        setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
        setAttribute(Qt::WA_DeleteOnClose);
    }

    void present(View content)
    {
        filled(this, layersLayout(true), {Scroll(content)});
        fitContent();
        // The keyboard starts on the sheet itself, so that no field is selected unasked.
        setFocus();
        show();
    }

    /// Closes it for good.
    void dismiss() { QDialog::done(Accepted); }

    /// Escape and the window's close button.
    Action onCancel;

private:
    void reject() override
    {
        const Action cancel = onCancel;
        QDialog::reject();
        if (cancel)
            cancel();
    }

    void fitContent()
    {
        constexpr QSize windowFrame(16, 48);
        const QSize room = screen()->availableSize() - windowFrame;
        const int width = widthOf(firstChild()).ideal;
        setFixedSize(width, std::min(heightOf(firstChild(), width).ideal, room.height()));
    }

    QWidget* firstChild() const { return boxLayout(this)->presentChildren().front(); }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && layout())
            fitContent();
        return QDialog::event(event);
    }
};

SheetWindow* presentAlert(QWidget* parent, Alert alert, const Action& closed)
{
    using Role = AlertButton::Role;
    if (alert.buttons.empty())
        alert.buttons.push_back({"OK"});
    auto* window = new SheetWindow(parent, {});
    Views buttons;
    for (const AlertButton& button : alert.buttons) {
        const Action answer = [closed, action = button.action] {
            if (action)
                action();
            if (closed)
                closed();
        };
        View view = Button(button.title, [=] {
            window->dismiss();
            answer();
        });
        if (button.role == Role::destructive)
            view.tint(Theme::live);
        else if (buttons.empty())
            view.defaultAction();
        if (button.role == Role::cancel || alert.buttons.size() == 1)
            window->onCancel = answer;
        buttons.insert(buttons.begin(), view.minWidth(84).fixedWidth());
    }
    if (!window->onCancel)
        window->onCancel = closed;

    View message = Text(alert.message).font(12).color(Theme::text.opacity(0.72)).visible([text = alert.message] {
        return !text().isEmpty();
    });
    View words = Column(8, {Text(alert.title).font(14, Weight::semibold), message, alert.accessory}).fillWidth();
    View top = Row(16, {VellmoreLogo(44), words}).align(Qt::AlignTop);
    View bottom = Row(8, buttons).align(Qt::AlignRight).fillWidth();
    const int width = std::max(alertWidth, widthOf(bottom.widget()).ideal + 40);
    window->present(Column(20, {top, bottom}).padding(20).width(width));
    return window;
}

/// Keeps a window open for as long as `shown` holds and `host` lives.
void presentWhile(QWidget* host, const Binding<bool>& shown, const std::function<QWidget*()>& present)
{
    struct Holder {
        ~Holder() { delete window.data(); }
        QPointer<QWidget> window;
    };
    auto holder = std::make_shared<Holder>();
    // While it is being built, the host has no window yet.
    const State<bool> isReady(false);
    QTimer::singleShot(0, host, [=] { isReady.set(true); });
    auto isWanted = std::make_shared<bool>(false);
    observe(
        host, [=] { *isWanted = isReady() && shown(); },
        [=] {
            if (*isWanted && holder->window && holder->window->isVisible())
                return;
            if (QWidget* old = std::exchange(holder->window, nullptr)) {
                old->hide();
                delete old;
            }
            if (*isWanted)
                holder->window = present();
        });
}

QWidget* windowIfShown(const QWidget* host)
{
    return host->window()->isVisible() ? host->window() : nullptr;
}

QString nameFilter(const QStringList& extensions)
{
    return L("Fichiers acceptés") + " (*." + extensions.join(" *.") + ')';
}

/// Gives the places and the names room, at the cost of the type column, which Qt leaves in English.
void tidy(QFileDialog& dialog)
{
    enum Column { name, size, type, date };
    dialog.resize(820, 520);
    dialog.setSizeGripEnabled(false);
    if (auto* places = dialog.findChild<QAbstractItemView*>("sidebar")) {
        places->setMinimumWidth(160);
        places->setIconSize({18, 18});
    }
    if (const auto* files = dialog.findChild<QTreeView*>("treeView")) {
        files->header()->hideSection(type);
        files->header()->setSectionResizeMode(name, QHeaderView::Stretch);
        files->header()->resizeSection(size, 90);
        files->header()->resizeSection(date, 170);
    }
}

/// Qt's own dialog lays itself out on a grid; the message takes a row of its own under the rest.
void addMessage(QFileDialog& dialog, const QString& message)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* label = new QLabel(message, &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName("message");
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

QWidget* frontWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    const auto isOrdinary = [](const QWidget* window) {
        return window && window->isVisible() && window->windowType() == Qt::Window;
    };
    if (isOrdinary(QApplication::activeWindow()))
        return QApplication::activeWindow();
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::ranges::find_if(windows, isOrdinary);
    return found != windows.end() ? *found : nullptr;
}

QWidget* showAlert(Alert alert)
{
    return presentAlert(frontWindow(), std::move(alert), {});
}

QWidget* confirm(Value<QString> title, Value<QString> message, AlertButton command)
{
    return showAlert({title, message, {std::move(command), {"Annuler", {}, AlertButton::Role::cancel}}});
}

QWidget* askText(TextQuestion question, std::function<void(const QString&)> answer)
{
    const State<QString> text(question.text);
    View field = TextField(question.placeholder, text);
    field.onAppear([widget = field.widget()] { widget->setFocus(Qt::TabFocusReason); }); // selects the text
    return showAlert({question.title, question.message,
        {{question.command, [=] { answer(text()); }}, {"Annuler", {}, AlertButton::Role::cancel}}, field});
}

QWidget* showSheet(const QString& title, const std::function<View(Action)>& build)
{
    auto* window = new SheetWindow(frontWindow(), title);
    window->present(build([window = QPointer(window)] {
        if (window)
            window->dismiss();
    }));
    return window;
}

View View::sheet(Binding<bool> shown, Builder build, const QString& title)
{
    QWidget* host = widget();
    presentWhile(host, shown, [=] {
        auto* window = new SheetWindow(windowIfShown(host), title);
        window->onCancel = [shown] { shown.set(false); };
        window->present(build());
        return window;
    });
    return *this;
}

View View::alert(Binding<bool> shown, std::function<Alert()> build)
{
    QWidget* host = widget();
    presentWhile(host, shown, [=] { return presentAlert(windowIfShown(host), build(), [shown] { shown.set(false); }); });
    return *this;
}

QWidget* askFiles(const FileQuestion& question, std::function<void(const QStringList&)> answer)
{
    using Kind = FileQuestion::Kind;
    static QString lastFolder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    auto* dialog = new QFileDialog(frontWindow(), question.title, question.folder.isEmpty() ? lastFolder : question.folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog is dark and French whatever the desktop.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly, question.kind == Kind::folder);
    constexpr QFileDialog::FileMode modes[] = {
        QFileDialog::ExistingFile, QFileDialog::ExistingFiles, QFileDialog::AnyFile, QFileDialog::Directory};
    dialog->setFileMode(modes[int(question.kind)]);
    if (question.kind == Kind::save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(question.extensions.value(0));
    }
    if (!question.extensions.isEmpty())
        dialog->setNameFilter(nameFilter(question.extensions));
    if (!question.command.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, question.command);
    if (!question.fileName.isEmpty())
        dialog->selectFile(question.fileName);

    QList<QUrl> places;
    for (const auto place : {QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
             QStandardPaths::DownloadLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation,
             QStandardPaths::MusicLocation}) {
        if (const QString path = QStandardPaths::writableLocation(place); QFileInfo::exists(path))
            places << QUrl::fromLocalFile(path);
    }
    dialog->setSidebarUrls(places << QUrl("file:"));
    tidy(*dialog);
    if (!question.message.isEmpty())
        addMessage(*dialog, question.message);

    QObject::connect(dialog, &QDialog::finished, dialog, [=](int result) {
        if (result != QDialog::Accepted)
            return answer({});
        lastFolder = dialog->directory().path();
        answer(dialog->selectedFiles());
    });
    dialog->open();
    return dialog;
}

void copyToClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace vellmore::ui
