// The problem-report sheet, and the two ways a crash leads to it. Main thread.
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "engine/Dialogs.h"
#include "engine/StudioEngine.h"
#include "ui/help/Help.h"
#include "ui/help/ProblemReport.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

constexpr int shortestDescription = 5;
const QString lastCrashSeenKey = QStringLiteral("lastCrashReportSeen");
/// Lets the alert go away before the sheet comes.
constexpr double sheetDelaySeconds = 0.3;

// Without the maker's address, the user says where the report goes, and no text may promise that the maker reads it.
bool reachesTheMaker()
{
    return !ProblemReport::supportAddress().isEmpty();
}

View recipientRow(const State<QString>& recipient, bool isConfigured)
{
    if (isConfigured)
        return Text(recipient).font(11).color(Theme::faint);
    return TextField("Adresse du support (e-mail)", recipient).name("Adresse du support").font(12).maxWidth(230);
}

View resultText(const State<std::optional<ProblemReport::Outcome>>& result)
{
    return When([=] { return result().has_value(); },
        [=] {
            return Text([=] { return result() ? result()->message : QString(); }).font(12).color([=] {
                return result() && result()->isSuccess ? Theme::ok : Theme::warn;
            });
        });
}

View CrashReportPrompt(View content, StudioEngine& engine)
{
    const auto delay = std::make_shared<Timer>();
    const Binding<bool> shown([&engine] { return engine.crashedLastTime() && !engine.showOnboarding(); },
        [&engine](bool on) {
            if (!on)
                engine.crashedLastTime = false;
        });
    const Action send = [delay, &engine] {
        engine.problemReportDraft = L("L'app s'est fermée toute seule. Juste avant, j'étais en train de : ");
        *delay = engine.scheduler.after(sheetDelaySeconds, [&engine] { engine.showProblemReport = true; });
    };
    return content.alert(shown, [=] {
        return Alert{"Vellmore Live s'est fermé de façon inattendue",
            reachesTheMaker()
                ? L("Tu veux envoyer le rapport technique à Vellmore pour qu'on corrige le problème ? Rien n'est envoyé sans "
                    "ton accord, et le rapport ne contient ni tes clés ni tes comptes.")
                : L("Tu veux préparer le rapport technique, pour l'envoyer à qui t'aide ? Rien n'est envoyé sans ton accord, "
                    "et le rapport ne contient ni tes clés ni tes comptes."),
            {{"Envoyer le rapport", send}, {"Non merci", {}, AlertButton::Role::cancel}}};
    });
}

} // namespace

View ProblemReportView(StudioEngine& engine, const Action& dismiss)
{
    const State<QString> text(std::exchange(engine.problemReportDraft, QString()));
    const State<bool> attachLogs(true);
    const State<std::optional<ProblemReport::Outcome>> result;
    const State<bool> isPreparing(false);
    const QString configured = ProblemReport::supportAddress();
    const State<QString> recipient(configured);
    // A late answer finds the sheet gone, and then changes nothing.
    const auto alive = std::make_shared<char>();

    const auto canPrepare = [=] {
        return !isPreparing() && trimSpacesAndNewlines(text()).size() >= shortestDescription
            && ProblemReport::isPlausibleAddress(recipient().trimmed());
    };
    const Action prepare = [=, &engine, token = std::weak_ptr(alive)] {
        if (!canPrepare())
            return;
        isPreparing.set(true);
        ProblemReport::send(engine, text(), attachLogs(), recipient().trimmed(), [=, &engine](ProblemReport::Outcome outcome) {
            if (token.expired())
                return;
            if (outcome.archiveFailed)
                engine.alert = L("Impossible de créer le rapport.");
            isPreparing.set(false);
            result.set(outcome);
        });
    };

    const View editor = TextEditor(text).name("Description du problème").font(13).height(140).padding(6).fill(Theme::control, 8);
    const View placeholder = When([=] { return text().isEmpty(); },
        [] {
            return Text("Ex. : pendant le live sur Twitch, le son de ma musique s'est coupé au bout de 10 minutes…")
                .font(13)
                .color(Theme::faint)
                .padding(12)
                .passesClicks();
        });
    return Column(14,
        {
            Text("Signaler un problème").font(18, Weight::semibold),
            Text(configured.isEmpty() ? L("Explique ce qui s'est passé : ce que tu faisais, ce que tu attendais, ce qui est "
                                          "arrivé. L'e-mail ira à l'adresse que tu donnes en bas.")
                                      : L("Explique ce qui s'est passé : ce que tu faisais, ce que tu attendais, ce qui est "
                                          "arrivé. On te répond par e-mail."))
                .font(12)
                .color(Theme::muted),
            Layers({editor, Column(0, {placeholder}).anchor(Qt::AlignTop | Qt::AlignLeft).passesClicks()}),
            Checkbox("Joindre les infos techniques (journaux de l'app, sans tes clés, comptes ni réglages)", attachLogs).font(12),
            resultText(result),
            Row(8,
                {
                    recipientRow(recipient, !configured.isEmpty()),
                    Spacer(),
                    When(isPreparing, [] { return Spinner(); }),
                    Button("Annuler", dismiss).cancelAction(),
                    Button("Préparer l'e-mail", prepare).defaultAction().enabled(canPrepare),
                }),
        })
        .padding(24)
        .width(520)
        .fill(Theme::background)
        .keep(alive);
}

View withProblemReport(View content, StudioEngine& engine)
{
    const Action dismiss = [&engine] { engine.showProblemReport = false; };
    return CrashReportPrompt(content, engine)
        .sheet(
            engine.showProblemReport, [=, &engine] { return ProblemReportView(engine, dismiss); }, L("Signaler un problème"));
}

void offerAfterCrash(StudioEngine& engine)
{
    const auto newest = ProblemReport::newestCrash();
    if (!newest)
        return;
    const QVariant stored = UserDefaults::value(lastCrashSeenKey);
    const std::optional<QDateTime> seen =
        stored.typeId() == QMetaType::QDateTime ? std::optional(stored.toDateTime()) : std::nullopt;
    UserDefaults::setValue(lastCrashSeenKey, newest->modified);
    if (!seen || newest->modified <= *seen || engine.isLive() || engine.isRecording())
        return;
    const Dialogs::Question question{L("Vellmore Live s'est fermé brutalement la dernière fois"),
        reachesTheMaker() ? L("Tu veux envoyer le rapport technique à Vellmore pour qu'on corrige le problème ? Tu verras "
                              "l'e-mail avant de l'envoyer. Il ne contient ni tes clés, ni tes comptes, ni ce que tu as dit.")
                          : L("Tu veux préparer le rapport technique, pour l'envoyer à qui t'aide ? Tu choisis l'adresse et "
                              "tu verras l'e-mail avant de l'envoyer. Il ne contient ni tes clés, ni tes comptes, ni ce que "
                              "tu as dit."),
        {L("Envoyer le rapport…"), L("Non merci")}};
    engine.dialogs->ask(question, [&engine](int button) {
        if (button != 0)
            return;
        engine.problemReportDraft = L("L'app s'est fermée d'un coup. Ce que je faisais à ce moment-là : ");
        engine.showProblemReport = true;
    });
}

} // namespace vellmore::ui
