#include "ui/onboarding/OnboardingView.h"

#include "accounts/Keychain.h"
#include "capture/CameraCapture.h"
#include "engine/StudioEngine.h"
#include "live/SpeedTest.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

using Profile = StudioScene::Profile;
using Keys = std::map<Platform, QString>;

constexpr int sheetWidth = 560;
constexpr int margin = 28;
constexpr int contentHeight = 260;
// Room for "Serveur perso" beside its switch.
constexpr int switchWidth = 136;
constexpr std::array titles{"Bienvenue", "Le son", "Les caméras", "Tes plateformes", "Ta connexion", "Le volume"};

enum Step { welcomeStep, soundStep, camerasStep, platformsStep, connectionStep, volumeStep };

/// What one showing of the assistant remembers. A handle: copies share it.
struct Assistant {
    StudioEngine* engine;
    Action dismiss;
    State<int> step{welcomeStep};
    State<std::vector<CameraInfo>> cameras{CameraCapture::cameras()};
    State<std::vector<AudioDeviceInfo>> inputs{AudioCapture::inputDevices()};
    State<Keys> keys{Keys()};
    State<SpeedTest::State> speed{SpeedTest::State()};
    State<Profile> profile{Profile::music};
    State<bool> profileApplied{false};
    /// Closing the sheet stops a test under way.
    std::shared_ptr<TaskScope> tests = std::make_shared<TaskScope>();

    bool isLast() const { return step() + 1 == int(titles.size()); }

    void goTo(int next) const
    {
        // Somebody told to plug the camera in and come back finds it.
        if (next == camerasStep)
            cameras.set(CameraCapture::cameras());
        step.set(next);
    }

    void applyProfile() const
    {
        if (profileApplied())
            return;
        profileApplied.set(true);
        AppSettings changed = engine->settings();
        changed.apply(profile());
        engine->setSettings(changed);
        if (const std::optional<Uuid> scene = engine->settings().activeSceneID)
            engine->selectScene(*scene);
    }

    /// Writes the typed keys and no others, since a sign-in may have fetched one meanwhile. A key that the keyring
    /// refuses stays typed for another try, and the user is told; then it gives false.
    bool saveKeys() const
    {
        Failure refusal;
        Keys refused;
        for (const auto& [platform, text] : keys()) {
            if (trimSpaces(text).isEmpty())
                continue;
            if (const Failure failure = Keychain::setStreamKey(trimSpacesAndNewlines(text), platform)) {
                refusal = failure;
                refused[platform] = text;
            }
        }
        keys.set(refused);
        engine->refreshKeys();
        if (refusal)
            engine->alert = L("Les clés de stream n'ont pas été enregistrées. %@", *refusal);
        return !refusal;
    }

    void finish() const
    {
        if (step() == welcomeStep)
            applyProfile();
        if (!saveKeys())
            return;
        setting(*engine, &AppSettings::onboardingDone).set(true);
        dismiss();
    }

    void advance() const
    {
        if (step() == welcomeStep)
            applyProfile();
        if (step() == platformsStep && !saveKeys())
            return;
        if (isLast())
            finish();
        else
            goTo(step() + 1);
    }
};

Task<> measure(StudioEngine* engine, State<SpeedTest::State> speed, std::stop_token stop)
{
    SpeedTest::State result;
    try {
        result = co_await SpeedTest::measureUpload(stop);
    } catch (const Cancelled&) {
        co_return;
    }
    speed.set(result);
    if (result.kind == SpeedTest::State::Kind::done) {
        const double mbps = result.uploadMbps;
        engine->updateSettings([mbps](AppSettings& settings) { SpeedTest::applyQuality(settings.destinations, mbps); });
    }
}

void runSpeedTest(const Assistant& assistant)
{
    assistant.speed.set({.kind = SpeedTest::State::Kind::running});
    measure(assistant.engine, assistant.speed, assistant.tests->restart());
}

View muted(Value<QString> text)
{
    return Text(std::move(text)).font(12).color(Theme::muted);
}

View profileCard(const Assistant& assistant, Profile profile)
{
    const auto isChosen = [=] { return assistant.profile() == profile; };
    const View face = Column(6, {Symbol(symbol(profile)).font(18), Text(label(profile)).font(11).align(Qt::AlignHCenter)})
                          .align(Qt::AlignCenter);
    return PlainButton(face, [=] { assistant.profile.set(profile); })
        .name(label(profile))
        .padding(4, 8)
        .fillWidth()
        .minHeight(64)
        .fill([=] { return isChosen() ? Theme::control : Theme::panel; }, 10)
        .border([=] { return isChosen() ? Theme::lineStrong : Theme::line; });
}

View welcome(const Assistant& assistant)
{
    const auto permission = [](const char* symbol, const char* text) {
        return Row(8, {Symbol(symbol).color(Theme::muted).fixedWidth(), Text(text)}).align(Qt::AlignTop);
    };
    return Column(12,
        {
            Text("En 2 minutes, Vellmore Live est prêt pour ton premier live : on choisit ton son, tes caméras et tes "
                 "plateformes, puis l'app teste ta connexion et règle la qualité toute seule."),
            Text("Tu streames surtout :").font(12, Weight::medium),
            Row(8, {Each(allCases<Profile>(), [&](Profile profile) { return profileCard(assistant, profile); })}),
            muted("Tes scènes sont préparées pour ça. Tu pourras tout changer ensuite dans Réglages (roue dentée en haut à "
                  "droite)."),
            Divider(),
            Text("Les autorisations que macOS va demander :").font(12, Weight::medium),
            permission("camera", "Caméra et micro"),
            permission("rectangle.dashed.badge.record",
                "Enregistrement de l'écran et du son du système (capter ta musique, ta fenêtre, tes appels)"),
            permission("captions.bubble", "Reconnaissance vocale, si tu actives les sous-titres"),
        })
        .font(13);
}

View labelled(const char* title, View control)
{
    return Column(6, {Text(title).font(12, Weight::medium), control.name(title).maxWidth(sheetWidth - 2 * margin)});
}

View sound(const Assistant& assistant)
{
    StudioEngine& engine = *assistant.engine;
    const auto sources = [=, &engine, direct = AudioCapture::dawName() + L(" — le son de ton logiciel de musique, directement")] {
        Choices<QString> choices{{logicAudioSource, direct}};
        for (const auto& list : {assistant.inputs(), engine.soundAppSources()}) {
            for (const AudioDeviceInfo& source : list)
                choices.push_back({source.id, source.name});
        }
        return choices;
    };
    const Binding<QString> microphone([&engine] { return engine.settings().micSource.value_or(QString()); },
        [&engine](const QString& id) {
            setting(engine, &AppSettings::micSource).set(id.isEmpty() ? std::nullopt : std::optional(id));
        });
    const auto microphones = [=, &engine] {
        Choices<QString> choices{{QString(), L("Aucun (ma voix passe déjà par la piste 1)")}};
        for (const AudioDeviceInfo& input : assistant.inputs()) {
            if (input.id != engine.settings().audioSource)
                choices.push_back({input.id, input.name});
        }
        return choices;
    };
    return Column(14,
        {
            labelled("Ce qu'on entend (piste 1)", Picker(setting(engine, &AppSettings::audioSource), sources)),
            labelled("Ton micro pour parler (piste 2)", Picker(microphone, microphones)),
            muted("Musicien : choisis ton logiciel de musique (Logic, Pro Tools, Cubase, FL Studio, Ableton…) pour la piste 1, "
                  "ta voix avec ses effets et l'instru arrivent ensemble. Gamer : choisis ta carte de capture (Elgato…) pour la "
                  "piste 1 et ton micro pour la piste 2."),
        });
}

View camerasView(const Assistant& assistant)
{
    StudioEngine& engine = *assistant.engine;
    const auto split = [=](bool cards) {
        std::vector<CameraInfo> chosen;
        for (const CameraInfo& camera : assistant.cameras()) {
            if (CameraCapture::isCaptureCard(camera.id, camera.name) == cards)
                chosen.push_back(camera);
        }
        return chosen;
    };
    const Binding<QString> filming(
        [=, &engine] {
            const AppSettings& settings = engine.settings();
            const std::vector<CameraInfo> webcams = split(false);
            if (settings.cameraID && std::ranges::find(webcams, *settings.cameraID, &CameraInfo::id) != webcams.end())
                return *settings.cameraID;
            return settings.camera2ID.value_or(QString());
        },
        [&engine](const QString& id) { engine.setFilmingCamera(id.isEmpty() ? std::nullopt : std::optional(id)); });
    const auto webcams = [=] {
        Choices<QString> choices{{QString(), L("Aucune")}};
        for (const CameraInfo& camera : split(false))
            choices.push_back({camera.id, camera.name});
        return choices;
    };
    const auto consoleLine = [=] {
        QStringList cards;
        for (const CameraInfo& card : split(true))
            cards << card.name;
        if (cards.isEmpty())
            return L("Tu joues sur console ? Branche ta carte de capture (Elgato…) : l'onglet Jeux l'utilise tout seul, avec ta "
                     "caméra en petit.");
        return L("Carte de capture trouvée : %@. L'onglet Jeux l'affiche en grand, avec ta caméra en petit.", cards.join(", "));
    };
    return Column(14,
        {
            When([=] { return assistant.cameras().empty(); },
                [] { return Text("Aucune caméra trouvée. Branche-la puis reviens à cette étape.").color(Theme::warn); }),
            labelled("Ta caméra (celle qui te filme)", Picker(filming, webcams)),
            Row(8, {Symbol("gamecontroller").fixedWidth(), Text(consoleLine)}).align(Qt::AlignTop).font(12).color(Theme::muted),
        });
}

View platformRow(const Assistant& assistant, Platform platform)
{
    StudioEngine& engine = *assistant.engine;
    const Binding<bool> enabled(
        [=, &engine] {
            const auto& all = engine.settings().destinations;
            const auto found = std::ranges::find(all, platform, &DestinationConfig::platform);
            return found != all.end() && found->enabled;
        },
        [=, &engine](bool on) {
            engine.updateSettings([&](AppSettings& settings) {
                for (DestinationConfig& destination : settings.destinations) {
                    if (destination.platform == platform)
                        destination.enabled = on;
                }
            });
        });
    const Binding<QString> key([=] { return assistant.keys().contains(platform) ? assistant.keys().at(platform) : QString(); },
        [=](const QString& text) {
            Keys typed = assistant.keys();
            typed[platform] = text;
            assistant.keys.set(typed);
        });
    const auto placeholder = [=, &engine] {
        if (engine.platformsWithKey().contains(platform))
            return L("clé déjà enregistrée ✓");
        return L(engine.keysPending() ? "lecture des clés…" : "clé de stream");
    };
    return Row(8,
        {
            Row(8, {Switch(enabled).name(platformName(platform)), Text(platformName(platform)).lines(1).shrinksTo(0.8)})
                .width(switchWidth),
            SecureField(placeholder, key).name(L("Clé de stream %@", platformName(platform))).enabled(enabled).fillWidth(),
        });
}

View platforms(const Assistant& assistant)
{
    StudioEngine& engine = *assistant.engine;
    Views rows{muted("Active tes plateformes et colle ta clé de stream (tableau de bord de chaque plateforme). Elle est rangée "
                     "dans le trousseau de ton Mac.")};
    for (const DestinationConfig& destination : engine.settings().destinations)
        rows.push_back(platformRow(assistant, destination.platform));
    return Column(10, rows);
}

View speedResult(const Assistant& assistant, const SpeedTest::State& speed)
{
    using Kind = SpeedTest::State::Kind;
    StudioEngine& engine = *assistant.engine;
    const auto run = [=] { runSpeedTest(assistant); };
    switch (speed.kind) {
    case Kind::idle: return Button("Tester ma connexion", run);
    case Kind::running: return Row(8, {Spinner().small(), Text("Test en cours…")});
    case Kind::done:
        return Column(8,
            {
                Text(L("Vitesse d'envoi : %.1f Mbit/s", speed.uploadMbps)).font(15, Weight::semibold),
                Text([&engine] { return SpeedTest::qualitySummary(engine.settings().destinations); }).color(Theme::muted),
                Button("Refaire le test", run).small(),
            });
    case Kind::failed: return Column(8, {Text(speed.message).color(Theme::warn), Button("Réessayer", run)});
    }
    return {};
}

View connection(const Assistant& assistant)
{
    return Column(14,
        {
            Text("L'app envoie quelques Mo de données de test pour mesurer ta vitesse d'envoi, puis règle la qualité de chaque "
                 "plateforme pour que le live ne saccade pas."),
            Column(0, {Rebuild(assistant.speed, [=](const SpeedTest::State& speed) { return speedResult(assistant, speed); })}),
        })
        .font(13);
}

View autoLevelState(StudioEngine& engine, const StudioEngine::AutoLevelState& state)
{
    using Kind = StudioEngine::AutoLevelState::Kind;
    // Made only where it is shown: a widget that no container takes is never freed.
    const auto start = [&engine] { return Button("Niveau auto", [&engine] { engine.startAutoLevel(); }); };
    switch (state.kind) {
    case Kind::idle: return start();
    case Kind::measuring: return Row(8, {Spinner().small(), Text(L("Mesure… %@ s", state.secondsLeft))});
    // The button stays, so that somebody who was told there was not enough sound can try again.
    case Kind::done: return Column(8, {Text(state.message).color(Theme::ok), start()});
    }
    return {};
}

View volume(const Assistant& assistant)
{
    StudioEngine& engine = *assistant.engine;
    const auto loudness = [&engine] {
        const std::optional<double> now = engine.loudness();
        return now ? L("Volume en ce moment : %.0f LUFS (idéal -16)", *now) : L("Aucun son pour l'instant.");
    };
    return Column(14,
        {
            Text("Dernière étape : joue ta musique ou parle normalement, et clique « Niveau auto ». En 8 secondes, l'app règle "
                 "tes volumes pour que tes viewers t'entendent au bon niveau."),
            Column(0,
                {Rebuild([&engine] { return engine.autoLevel(); },
                    [&engine](const StudioEngine::AutoLevelState& state) { return autoLevelState(engine, state); })}),
            Text(loudness).color(Theme::muted),
        })
        .font(13);
}

View stepContent(const Assistant& assistant, int step)
{
    switch (step) {
    case welcomeStep: return welcome(assistant);
    case soundStep: return sound(assistant);
    case camerasStep: return camerasView(assistant);
    case platformsStep: return platforms(assistant);
    case connectionStep: return connection(assistant);
    case volumeStep: return volume(assistant);
    default: return {};
    }
}

View OnboardingView(StudioEngine& engine, const Action& dismiss)
{
    const Assistant assistant{.engine = &engine, .dismiss = dismiss};
    const State<int> tallest(contentHeight);
    const auto counter = [=] { return QString::number(assistant.step() + 1) + " / " + QString::number(titles.size()); };
    return Column(18,
        {
            Row(8,
                {
                    Text([=] { return L(titles.at(assistant.step())); }).font(20, Weight::semibold),
                    Spacer(),
                    Text(counter).color(Theme::muted).steadyDigits(),
                }),
            Column(0, {Rebuild(assistant.step, [=](int step) { return stepContent(assistant, step); })})
                .align(Qt::AlignTop | Qt::AlignLeft)
                .fillWidth()
                .minHeight(tallest)
                // The buttons stay where they were, under the pointer.
                .onResize([=](QSize size) { tallest.set(std::max(tallest(), size.height())); }),
            Row(8,
                {
                    PlainButton(Text("Passer l'assistant"), [=] { assistant.finish(); }).color(Theme::muted),
                    Spacer(),
                    When([=] { return assistant.step() >= soundStep; },
                        [=] { return Button("Retour", [=] { assistant.goTo(assistant.step() - 1); }); }),
                    Button([=] { return L(assistant.isLast() ? "Terminer" : "Continuer"); }, [=] { assistant.advance(); })
                        .defaultAction(),
                }),
        })
        .padding(margin)
        .width(sheetWidth)
        .fill(Theme::background)
        .keep(assistant.tests);
}

} // namespace

View withOnboardingSheet(View host, StudioEngine& engine)
{
    const Action dismiss = [&engine] { engine.showOnboarding = false; };
    return host.sheet(
        engine.showOnboarding, [=, &engine] { return OnboardingView(engine, dismiss); }, L("Guide de démarrage"));
}

} // namespace vellmore::ui
