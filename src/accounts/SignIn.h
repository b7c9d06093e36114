// What the three platform accounts have in common on the outside: their state, their error, and what they need of the
// desktop. Plain values.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace vellmore {

struct AccountUser {
    QString id;
    QString login;
    QString displayName;

    bool operator==(const AccountUser&) const = default;
};

struct SignInState {
    enum class Phase { signedOut, waiting, signedIn, failed };

    Phase phase = Phase::signedOut;
    // While waiting for a device code: the code, and the page that asks for it.
    QString code;
    QUrl url;
    // Once signed in. Of a YouTube account only the display name is known, which is the channel's title.
    AccountUser user;
    // After a failure.
    QString message;

    static SignInState waiting(QString code = {}, QUrl url = {}) { return {.phase = Phase::waiting, .code = code, .url = url}; }
    static SignInState signedIn(AccountUser user = {}) { return {.phase = Phase::signedIn, .user = user}; }
    static SignInState failed(QString message) { return {.phase = Phase::failed, .message = message}; }

    bool operator==(const SignInState&) const = default;
};

// Thrown by a request to any of the platforms.
struct TwitchError {
    QString message; // in words for the user
    int status = 0; // of the HTTP answer, when that is what went wrong
    // No answer came, or the service was down or busy: trying again later may work.
    bool transient = false;
};

// Shows a consent page in the user's browser.
using PageOpener = std::function<void(const QUrl&)>;
void openInBrowser(const QUrl& page);

} // namespace vellmore
