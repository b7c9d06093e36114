#include "ui/side-panels/ChatPanel.h"

#include "accounts/ChatHub.h"
#include "accounts/KickAccount.h"
#include "accounts/TwitchAccount.h"
#include "accounts/YouTubeAccount.h"
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/ChatList.h"

namespace vellmore::ui {
namespace {

View Notice(Value<QString> text)
{
    return Text(text).font(11).color(Theme::warn);
}

View EnlargeToggle(const Binding<bool>& large)
{
    return IconButton([=] { return large() ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"; },
        [=] { return large() ? "Réduire le chat" : "Agrandir le chat (le son reste juste en dessous)"; }, [=] { large.toggle(); })
        .font(10, Weight::semibold)
        .size(22, 18)
        .color([=] { return large() ? Theme::text : Theme::muted; });
}

View FoldButton(const Action& onFold)
{
    return IconButton("chevron.up", "Replier le chat (le son et la musique prennent la place)", onFold)
        .font(11, Weight::semibold)
        .size(22, 18);
}

View Header(StudioEngine& engine, const Action& onFold, const std::optional<Binding<bool>>& large)
{
    return Row(8,
        {
            Text("Chat"),
            Spacer(),
            PlainButton(Label("heart", "Tester une alerte"), [&engine] { engine.testAlert(); })
                .help("Affiche « Merci pour le follow » dans le live, avec le son"),
            large ? EnlargeToggle(*large) : View(),
            onFold ? FoldButton(onFold) : View(),
        })
        .font(11)
        .color(Theme::muted);
}

View CodeToConfirm(const TwitchAccount& twitch)
{
    return Column(4,
        {
            Caption("Valide ce code sur Twitch :"),
            Row(8,
                {
                    SelectableText([&twitch] { return twitch.state().code; }).font(16, Weight::semibold).monospaced(),
                    Button("Ouvrir", [&twitch] { openInBrowser(twitch.state().url); }).small(),
                }),
        });
}

View TwitchAlertsNotice(StudioEngine& engine)
{
    const TwitchAccount& twitch = engine.twitch();
    enum class Need { nothing, code, reconnection, attention };
    const auto need = [&twitch] {
        if (twitch.state().phase == SignInState::Phase::waiting)
            return Need::code;
        if (twitch.alertsNeedReconnect())
            return Need::reconnection;
        return twitch.alertsStatus() ? Need::attention : Need::nothing;
    };
    const auto when = [=](Need wanted, Builder build) { return When([=] { return need() == wanted; }, build); };
    return Group({
        when(Need::code, [&twitch] { return CodeToConfirm(twitch); }),
        when(Need::reconnection,
            [&engine] {
                return Row(6,
                    {
                        Notice("Alertes de follow : reconnecte Twitch une fois."),
                        Button("Reconnecter", [&engine] { engine.signIn(Platform::twitch); }).small().fixedWidth(),
                    });
            }),
        when(Need::attention, [&twitch] { return Notice([&twitch] { return twitch.alertsStatus().value_or(""); }); }),
    });
}

// The reply being written, and where it will go.
struct Reply {
    StudioEngine* engine;
    State<QString> text{};
    State<std::optional<Platform>> target{}; // nothing means everywhere
    State<QString> error{};

    QList<Platform> replyTargets() const
    {
        QList<Platform> targets;
        if (engine->chat().canReplyOnTwitch())
            targets << Platform::twitch;
        if (engine->kick().isSignedIn())
            targets << Platform::kick;
        if (engine->youtube().isSignedIn() && engine->isLive())
            targets << Platform::youtube;
        return targets;
    }

    // Nothing when it goes to several platforms.
    std::optional<Platform> soleTarget() const
    {
        const auto targets = replyTargets();
        return !target() && targets.size() == 1 ? targets.first() : target();
    }
};

// Why a platform that the user chose takes no reply now.
QString whyNoReply(const StudioEngine& engine, Platform platform)
{
    switch (platform) {
    case Platform::twitch:
        return engine.twitch().user() ? L("chat déconnecté, reconnexion…") : L("connecte ton compte Twitch pour répondre");
    case Platform::kick: return L("non connecté (Réglages → Compte Kick)");
    case Platform::youtube:
        return engine.youtube().isSignedIn() ? L("le chat YouTube n'est ouvert que pendant le live")
                                             : L("non connecté (Réglages → Compte YouTube)");
    default: return {};
    }
}

// A reply that went nowhere else comes back to the field, unless something new has been typed there meanwhile.
void tellFailure(const Reply& reply, Platform platform, const QString& text, bool alone, const Failure& failure)
{
    if (!failure)
        return;
    reply.error.set(platformName(platform) + " : " + *failure);
    if (alone && reply.text().isEmpty())
        reply.text.set(text);
}

void send(const Reply& reply)
{
    const QString text = trimSpacesAndNewlines(reply.text());
    if (text.isEmpty())
        return;
    QList<Platform> platforms = reply.replyTargets();
    platforms.removeIf([&](Platform platform) { return reply.target() && reply.target() != platform; });
    if (platforms.isEmpty()) {
        if (reply.target())
            reply.error.set(platformName(*reply.target()) + " : " + whyNoReply(*reply.engine, *reply.target()));
        return;
    }
    const bool alone = platforms.size() == 1;
    reply.text.set({});
    reply.error.set({});
    for (const Platform platform : platforms) {
        reply.engine->sendChat(
            platform, text, [=](const Failure& failure) { tellFailure(reply, platform, text, alone, failure); });
    }
}

View TargetMenu(const Reply& reply)
{
    const auto color = [=] { return reply.soleTarget() ? Theme::color(*reply.soleTarget()) : Theme::text; };
    const auto fill = [=](Menu& menu) {
        const auto targets = reply.replyTargets();
        if (targets.size() > 1)
            menu.item("Partout", [=] { reply.target.set(std::nullopt); });
        for (const Platform platform : targets)
            menu.item(platformName(platform), [=] { reply.target.set(platform); });
    };
    return MenuButton(Dot(color, 8), fill).size(16, 16).help("Où envoyer ta réponse");
}

View ReplyBar(const Reply& reply)
{
    const auto placeholder = [=] {
        const auto platform = reply.soleTarget();
        return platform ? L("Répondre sur") + ' ' + platformName(*platform) : L("Répondre partout");
    };
    return Group({
        Row(6, {TargetMenu(reply), PlainTextField(placeholder, reply.text).font(12).onSubmit([=] { send(reply); })})
            .padding(8, 6)
            .fill(Theme::control, 6),
        When([=] { return !reply.error().isEmpty(); }, [=] { return Text(reply.error).font(10).color(Theme::warn).lines(2); }),
    });
}

} // namespace

View ChatPanel(StudioEngine& engine, Action onFold, std::optional<Binding<bool>> large)
{
    const ChatHub& chat = engine.chat();
    const Reply reply{&engine};
    return Column(8,
        {
            Header(engine, onFold, large),
            TwitchAlertsNotice(engine),
            ForEachKey([&chat] { return chat.notices().values(); }, [](const QString& text) { return Notice(text); }),
            ChatList(chat),
            When([&chat] { return chat.messages().empty(); },
                [] { return Text("Les messages de Twitch, YouTube et Kick arrivent ici.").font(12).color(Theme::faint); }),
            When([=] { return !reply.replyTargets().isEmpty(); }, [=] { return ReplyBar(reply); }),
        })
        .padding(12)
        .fill(Theme::panel, 12);
}

} // namespace vellmore::ui
