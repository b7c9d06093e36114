#include "ui/sheets/LiveInfoEditor.h"

#include "accounts/KickAccount.h"
#include "accounts/TwitchAccount.h"
#include "accounts/YouTubeAccount.h"
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

using Category = TwitchAccount::Category;

struct Preset {
    const char* label;
    const char* icon;
    const char* name;
};

constexpr std::array presets{
    Preset{"Musique", "music.note", "Music"},
    Preset{"Discussion", "bubble.left.and.bubble.right", "Just Chatting"},
    Preset{"Art", "paintpalette", "Art"},
};

bool isPreset(const QString& category)
{
    return std::ranges::any_of(presets, [&](const Preset& preset) { return category == preset.name; });
}

// The category, when it is a game's name.
QString gameIn(const QString& category)
{
    return isPreset(category) ? QString() : category;
}

View CategoryChip(Value<QString> label, const char* icon, Value<bool> selected, Action action)
{
    return PlainButton(Label(icon, label).lines(1), action)
        .font(12, [=] { return selected() ? Weight::semibold : Weight::regular; })
        .color([=] { return selected() ? Theme::white : Theme::text; })
        .padding(10, 0)
        .height(26)
        .capsule([=] { return selected() ? Theme::live.opacity(0.85) : Theme::control; });
}

View CategoryChips(const Binding<QString>& category, const State<QString>& gameQuery)
{
    const auto choose = [=](const QString& name) {
        category.set(name);
        gameQuery.set(gameIn(name));
    };
    const auto hasGame = [=] { return !gameIn(category()).isEmpty(); };
    return WrapStack(6, 6,
        {
            Each(presets,
                [=](const Preset& preset) {
                    return CategoryChip(
                        preset.label, preset.icon, [=] { return category() == preset.name; }, [=] { choose(preset.name); });
                }),
            CategoryChip([=] { return hasGame() ? category() : L("Jeu…"); }, "gamecontroller", hasGame,
                [=] { choose(gameIn(category())); }),
        });
}

View Suggestions(const TwitchAccount& twitch, const std::function<void(const Category&)>& choose)
{
    return HorizontalScroll(Row(6,
        {
            ForEach([&twitch] { return twitch.categoryResults(); }, [](const Category& result) { return result.id; },
                [=](Value<Category> result) { return Button([=] { return result().name; }, [=] { choose(result()); }).small(); }),
        }));
}

View GameBlock(StudioEngine& engine, const Binding<QString>& category, const State<QString>& gameQuery)
{
    const TwitchAccount& twitch = engine.twitch();
    const Binding<QString> game(gameQuery, [=, &engine, &twitch](const QString& text) {
        gameQuery.set(text);
        category.set(trimSpaces(text));
        if (twitch.user())
            engine.searchTwitchCategories(text);
    });
    const auto hasSuggestions = [=, &twitch] {
        const auto& results = twitch.categoryResults();
        return twitch.user() && !results.empty() && !gameQuery().isEmpty()
            && std::ranges::find(results, category(), &Category::name) == results.end();
    };
    return Group({
        TextField("Nom du jeu (ex. EA Sports FC 25, Fortnite…)", game).name("Nom du jeu").onSubmit([=] {
            category.set(trimSpaces(gameQuery()));
        }),
        When(
            hasSuggestions, [=, &twitch] { return Suggestions(twitch, [=](const Category& result) { game.set(result.name); }); }),
    });
}

QString statusText(const StudioEngine& engine, Platform platform)
{
    if (const auto sent = engine.channelStatus().find(platform); sent != engine.channelStatus().end())
        return sent->second;
    const QString ready = L("sera mis à jour au lancement");
    switch (platform) {
    case Platform::twitch: return engine.twitch().user() ? ready : L("non connecté : Réglages → Compte Twitch");
    case Platform::youtube: return engine.youtube().isSignedIn() ? ready : L("non connecté : Réglages → Compte YouTube");
    case Platform::kick: return engine.kick().isSignedIn() ? ready : L("non connecté : Réglages → Compte Kick");
    case Platform::tiktok: return L("à régler dans l'app TikTok (TikTok ne le permet pas aux autres apps)");
    case Platform::instagram: return L("à saisir sur instagram.com en créant le live");
    case Platform::custom: break;
    }
    return L("pas de titre (serveur perso)");
}

View StatusLine(StudioEngine& engine, Platform platform)
{
    const auto status = [&engine, platform] { return statusText(engine, platform); };
    return Row(6,
        {
            PlatformLogo(platform, 12),
            Text(platformName(platform)).minWidth(56).fixedWidth(),
            Text(status).color(Theme::muted).help(status),
        })
        .font(11)
        .lines(1);
}

View StatusLines(StudioEngine& engine)
{
    const auto enabledPlatforms = [&engine] {
        std::vector<Platform> platforms;
        for (const DestinationConfig& destination : engine.settings().destinations) {
            if (destination.enabled)
                platforms.push_back(destination.platform);
        }
        return platforms;
    };
    return Column(4,
        {
            ForEach(enabledPlatforms, rawValue<Platform>,
                [&engine](Value<Platform> platform) { return StatusLine(engine, platform()); }),
        });
}

} // namespace

View LiveInfoEditor(StudioEngine& engine, bool showApply)
{
    const auto category = setting(engine, &AppSettings::liveCategory);
    const State<QString> gameQuery(gameIn(category()));
    return Column(10,
        {
            TextField("Titre de ton live (ex. Session studio 🎤)", setting(engine, &AppSettings::liveTitle)).name("Titre du live"),
            CategoryChips(category, gameQuery),
            When([=] { return !isPreset(category()); }, [=, &engine] { return GameBlock(engine, category, gameQuery); }),
            StatusLines(engine),
            showApply ? Button("Envoyer maintenant sur Twitch et Kick", [&engine] { engine.applyChannelInfo(); }).small()
                      : View(),
        });
}

View LiveInfoSection(StudioEngine& engine)
{
    return Section("Titre et catégorie du live", {LiveInfoEditor(engine, true)},
        Text("Envoyés automatiquement à chaque lancement de live. Pendant un live, « Envoyer maintenant » les change tout de "
             "suite.")
            .color(Theme::muted));
}

View TwitchChannelEditor(StudioEngine& engine)
{
    const TwitchAccount& twitch = engine.twitch();
    const State<QString> typed;
    const Binding<QString> query(typed, [=, &engine](const QString& text) {
        typed.set(text);
        engine.searchTwitchCategories(text);
    });
    const auto choose = [=, &engine](const Category& result) {
        engine.setTwitchCategory(result.id, result.name);
        query.set({});
    };
    const Binding<QString> title(
        [&twitch] { return twitch.title(); }, [&engine](const QString& text) { engine.setTwitchTitle(text); });
    return Column(8,
        {
            FormRow("Titre du live", TextField("Session studio en live 🎤", title)),
            Row(8,
                {
                    Text("Catégorie").color(Theme::muted),
                    Text([&twitch] { return twitch.category() ? twitch.category()->name : "—"; }).lines(1),
                    Spacer(),
                    TextField("Chercher", query).width(160).onSubmit([=] { query.set(query()); }),
                }),
            When([=, &twitch] { return !twitch.categoryResults().empty() && !query().isEmpty(); },
                [=, &twitch] { return Suggestions(twitch, choose); }),
            Row(8,
                {
                    Button("Mettre à jour sur Twitch", [&engine] { engine.saveTwitchChannel(); }).fixedWidth(),
                    Caption([&twitch] { return twitch.channelMessage().value_or(""); }),
                }),
        })
        .onAppear([&engine] { engine.loadTwitchChannel(); });
}

} // namespace vellmore::ui
