// Pressing another application's mute button, over a real accessibility bus.
#include "audio/VoiceChatMute.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Applications.h"
#include "support/Support.h"

namespace vellmore::test {
namespace {

using Request = VoiceChatMute::Request;

class VoiceChat : public testing::Test {
protected:
    void startAccessibility()
    {
        launcher.emplace("/usr/libexec/at-spi-bus-launcher", QStringList{"--launch-immediately"},
            QMap<QString, QString>{{"GSETTINGS_BACKEND", "memory"}});
        ASSERT_TRUE(waitUntil([&] {
            mute.enableAccessibility();
            runFor(0.1);
            return desktop::Accessibility().isEnabled();
        }));
    }

    void startChat(const QStringList& arguments)
    {
        chat.emplace(QCoreApplication::applicationDirPath() + "/fake-chat", arguments);
        ASSERT_TRUE(waitUntil([&] { return applications::findRunning("fake-chat").value_or(RunningApp()).pid == chat->pid(); }));
    }

    // Our own timers move only once the window has had real time to answer.
    bool press(Request request)
    {
        std::optional<bool> pressed;
        mute.press(request, [&](bool result) { pressed = result; });
        EXPECT_TRUE(waitUntil(
            [&] {
                runFor(0.3);
                clock.advance(0.3);
                return pressed.has_value();
            },
            60));
        return pressed.value_or(false);
    }

    ManualScheduler clock;
    std::optional<ChildProcess> launcher, chat;
    VoiceChatMute mute{"fake-chat", clock};
};

TEST_F(VoiceChat, SaysWhyItCannotPress)
{
    EXPECT_FALSE(press(Request::toggle));
    EXPECT_EQ(mute.problem(), "Discord n'est pas ouvert.");

    startChat({});
    EXPECT_FALSE(press(Request::toggle));
    EXPECT_TRUE(mute.needsAccessibility());
    EXPECT_TRUE(mute.problem().value_or("").startsWith("L'accessibilité"));

    startAccessibility();
    startChat({});
    EXPECT_FALSE(press(Request::toggle));
    EXPECT_FALSE(mute.needsAccessibility());
    EXPECT_TRUE(mute.problem().value_or("").startsWith("Bouton micro de Discord introuvable"));
    EXPECT_EQ(chat->output(), "");
}

TEST_F(VoiceChat, PressesTheButtonAndReadsItBackThroughARestart)
{
    startAccessibility();
    for (const auto& [mode, presses] : {std::pair{"--toggle", "Mute;Mute;"}, {"--rename", "Mute;Unmute;"}}) {
        startChat({mode});
        ASSERT_TRUE(waitUntil([&] { return press(Request::toggle); })) << mute.problem().value_or("");
        EXPECT_TRUE(mute.isMuted()) << mode;
        EXPECT_EQ(mute.problem(), std::nullopt);
        EXPECT_FALSE(press(Request::mute)) << "already muted";
        EXPECT_TRUE(press(Request::unmute));
        EXPECT_FALSE(mute.isMuted()) << mode;
        EXPECT_EQ(chat->output(), presses);
    }
}

} // namespace
} // namespace vellmore::test
