#include "ui/sheets/AccountSections.h"

#include "accounts/KickAccount.h"
#include "accounts/TwitchAccount.h"
#include "accounts/YouTubeAccount.h"
#include "base/AppInfo.h"
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/sheets/LiveInfoEditor.h"

namespace vellmore::ui {
namespace {

using Phase = SignInState::Phase;
using AccountState = Published<SignInState>;

struct PhaseViews {
    Builder signedIn;
    Builder waiting;
    Builder form;
    QString guide;
};

View Warning(Value<QString> text)
{
    return Text(text).font(12).color(Theme::warn);
}

View AccountSection(const StudioEngine& engine, Value<QString> title, const AccountState& state, const PhaseViews& views)
{
    const auto is = [&state](Phase phase) { return [&state, phase] { return state().phase == phase; }; };
    // Signed out, as far as anyone knows before the keyring has given the tokens.
    const auto unknown = [&engine, &state] { return engine.keysPending() && state().phase == Phase::signedOut; };
    const auto showsForm = [=, &state] {
        return !unknown() && (state().phase == Phase::signedOut || state().phase == Phase::failed);
    };
    return Section(title,
        {
            When(unknown, [] { return Text(L("Lecture du trousseau de clés…")).color(Theme::muted); }),
            When(is(Phase::signedIn), views.signedIn),
            When(is(Phase::waiting), views.waiting),
            When(is(Phase::failed), [&state] { return Warning([&state] { return state().message; }); }),
            When(showsForm, views.form),
        },
        SelectableText(views.guide).color(Theme::muted).visible([&state] { return state().phase != Phase::signedIn; }));
}

View ConnectedRow(Platform platform, View description, Action signOut)
{
    return Row(8, {PlatformLogo(platform, 18), description, Spacer(), Button("Se déconnecter", signOut).fixedWidth()});
}

View ConnectedAs(const AccountState& state, Value<QString> detail)
{
    return Column(2,
        {
            Text([&state] { return L("Connecté : %@", state().user.displayName); }).font(13, Weight::medium),
            Caption(detail),
        });
}

View DeviceCode(const AccountState& state, Value<QString> request, Value<QString> openTitle, Action cancel)
{
    return Column(10,
        {
            Text(request),
            SelectableText([&state] { return state().code; }).font(28, Weight::semibold).monospaced(),
            Row(8,
                {
                    Button(openTitle, [&state] { openInBrowser(state().url); }),
                    Button("Copier le code", [&state] { copyToClipboard(state().code); }),
                    Spacer(),
                    Spinner().small(),
                    Button("Annuler", cancel),
                }),
        });
}

// The fields line up, whatever the length of their titles.
View FieldRow(Value<QString> title, View field)
{
    return FormRow(title, field.width(320));
}

View SignInButton(Value<QString> title, Action signIn)
{
    return Button("person.crop.circle.badge.checkmark", title, signIn);
}

bool isFilled(const Binding<QString>& clientID)
{
    return !trimSpaces(clientID()).isEmpty();
}

// The client secret being typed. It goes to the keyring at each keystroke, and is never shown back from there.
struct SecretEntry {
    StudioEngine* engine;
    Platform platform;
    State<QString> typed{};
    State<QString> problem{};

    void store() const { problem.set(engine->setClientSecret(platform, typed()).value_or("")); }
    bool isAvailable() const { return engine->hasClientSecret(platform) || !typed().isEmpty(); }

    View field(const QString& invitation) const
    {
        const auto write = [*this](const QString& text) {
            typed.set(text);
            if (!text.isEmpty())
                store();
        };
        return SecureField(
            [*this, invitation] { return engine->hasClientSecret(platform) ? L("déjà enregistré ✓") : invitation; },
            Binding<QString>(typed, write));
    }

    View warning() const
    {
        return When([problem = problem] { return !problem().isEmpty(); }, [problem = problem] { return Warning(problem); });
    }
};

// An address as people say it, without its scheme.
QString spokenAddress(const QString& key)
{
    return AppInfo::value(key).section("://", 1);
}

QString twitchGuide()
{
    return L("Une seule fois, pour obtenir ton Client ID :\n"
             "1. Va sur %@ et connecte-toi (Twitch demande la double authentification).\n"
             "2. « Enregistrer votre application » : nom « Vellmore Live », URL de redirection http://localhost, catégorie "
             "« Broadcaster Suite », type de client « Public ».\n"
             "3. Ouvre l'appli créée et copie son « ID client » ici.\n"
             "4. Clique « Se connecter à Twitch » et valide le code sur la page qui s'ouvre. Ton mot de passe ne passe jamais "
             "par Vellmore Live.",
        spokenAddress("twitch.console"));
}

QString kickGuide()
{
    return L("Une seule fois :\n"
             "1. Sur kick.com, connecté à ton compte, ouvre Paramètres → Développeur → « Créer une appli ».\n"
             "2. Nomme-la « Vellmore Live » et mets exactement cette URL de redirection : %@\n"
             "3. Coche les autorisations : lire les infos de l'utilisateur, lire les infos de la chaîne, modifier les infos de "
             "la chaîne, écrire dans le chat.\n"
             "4. Copie le Client ID et le Client Secret ici, clique « Se connecter à Kick » et valide dans ton navigateur.",
        KickAccount::redirectURI);
}

QString youtubeGuide()
{
    return L("Une seule fois, sur %@ :\n"
             "1. Crée un projet, puis « API et services » → active « YouTube Data API v3 ».\n"
             "2. « Écran de consentement OAuth » : type Externe, ajoute ton adresse Google comme utilisateur test.\n"
             "3. « Identifiants » → Créer → « ID client OAuth » → type « TV et appareils à entrée limitée ».\n"
             "4. Copie l'ID client et le code secret ici, puis « Se connecter » et valide le code sur la page Google.",
        spokenAddress("youtube.console"));
}

} // namespace

View TwitchAccountSection(StudioEngine& engine)
{
    const TwitchAccount& twitch = engine.twitch();
    const auto clientID = setting(engine, &AppSettings::twitchClientID);
    const auto signedIn = [&engine, &twitch] {
        const auto detail = [&twitch] {
            return twitch.keyProblem() ? L("Chat avec ton compte")
                                       : L("Clé de stream récupérée automatiquement · chat avec ton compte");
        };
        return Group({
            ConnectedRow(Platform::twitch, ConnectedAs(twitch.state, detail), [&engine] { engine.signOutTwitch(); }),
            When([&twitch] { return twitch.keyProblem().has_value(); },
                [&twitch] { return Warning([&twitch] { return twitch.keyProblem().value_or(""); }); }),
            TwitchChannelEditor(engine),
        });
    };
    const auto waiting = [&engine, &twitch] {
        return DeviceCode(twitch.state, "Autorise Vellmore Live sur Twitch avec ce code :", "Ouvrir la page Twitch",
            [&engine] { engine.cancelSignIn(Platform::twitch); });
    };
    const auto form = [=, &engine] {
        return Group({
            FieldRow("Client ID", TextField("colle ici le Client ID de ton appli Twitch", clientID)),
            SignInButton("Se connecter à Twitch", [&engine] { engine.signIn(Platform::twitch); }).enabled([=] {
                return isFilled(clientID);
            }),
        });
    };
    return AccountSection(engine, "Compte Twitch", twitch.state, {signedIn, waiting, form, twitchGuide()});
}

View KickAccountSection(StudioEngine& engine)
{
    const auto clientID = setting(engine, &AppSettings::kickClientID);
    const SecretEntry secret{&engine, Platform::kick};
    const auto signOut = [&engine] { engine.signOut(Platform::kick); };
    const auto signIn = [&engine] { engine.signIn(Platform::kick); };
    const auto signedIn = [=] {
        return ConnectedRow(
            Platform::kick, Text("Connecté : titre et catégorie envoyés automatiquement").font(13, Weight::medium), signOut);
    };
    const auto waiting = [=] {
        return Row(8,
            {
                Text("Valide la connexion sur la page Kick ouverte dans ton navigateur…"),
                Spacer(),
                Spinner().small(),
                Button("Annuler", signOut).fixedWidth(),
            });
    };
    const auto form = [=] {
        return Group({
            FieldRow("Client ID", TextField("colle ici le Client ID de ton appli Kick", clientID)),
            FieldRow("Client Secret", secret.field(L("colle ici le Client Secret")).onSubmit([=] { secret.store(); })),
            secret.warning(),
            SignInButton("Se connecter à Kick", signIn).enabled([=] { return isFilled(clientID) && secret.isAvailable(); }),
        });
    };
    return AccountSection(
        engine, "Compte Kick (titre et catégorie)", engine.kick().state, {signedIn, waiting, form, kickGuide()});
}

View YouTubeAccountSection(StudioEngine& engine)
{
    const YouTubeAccount& youtube = engine.youtube();
    const auto clientID = setting(engine, &AppSettings::youtubeClientID);
    const SecretEntry secret{&engine, Platform::youtube};
    const auto signIn = [&engine] { engine.signIn(Platform::youtube); };
    const auto signedIn = [&engine, &youtube] {
        return ConnectedRow(Platform::youtube,
            ConnectedAs(youtube.state, "Clé de stream récupérée · titre, catégorie et chat avec ton compte"),
            [&engine] { engine.signOut(Platform::youtube); });
    };
    const auto waiting = [&engine, &youtube] {
        return DeviceCode(youtube.state, "Autorise Vellmore Live sur Google avec ce code :", "Ouvrir la page Google",
            [&engine] { engine.cancelSignIn(Platform::youtube); });
    };
    const auto form = [=] {
        return Group({
            FieldRow("ID client", TextField("….apps.googleusercontent.com", clientID)),
            FieldRow("Code secret du client", secret.field(L("colle ici le code secret"))),
            secret.warning(),
            SignInButton("Se connecter à YouTube", signIn).enabled([=] { return isFilled(clientID) && secret.isAvailable(); }),
        });
    };
    return AccountSection(engine, "Compte YouTube", youtube.state, {signedIn, waiting, form, youtubeGuide()});
}

} // namespace vellmore::ui
