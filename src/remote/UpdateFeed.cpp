#include "remote/UpdateFeed.h"

#include "base/Json.h"
#include "base/Text.h"

#include <QRegularExpression>
#include <QVersionNumber>

#include <sodium.h>

namespace vellmore {
namespace {

bool isSigned(const QByteArray& message, const QByteArray& signature, const QByteArray& key)
{
    const auto bytes = [](const QByteArray& array) { return reinterpret_cast<const unsigned char*>(array.constData()); };
    return sodium_init() >= 0 && signature.size() == crypto_sign_BYTES && key.size() == crypto_sign_PUBLICKEYBYTES
        && crypto_sign_verify_detached(bytes(signature), bytes(message), std::size_t(message.size()), bytes(key)) == 0;
}

} // namespace

std::optional<Release> readSignedRelease(const QByteArray& feed, const QString& publicKey)
{
    const Json json = parseJson(feed).value_or(Json());
    const auto text = [&](std::string_view key) { return asString(member(json, key)).value_or(""); };
    const Release release{
        text("version"), QUrl(text("url")), asInt64(member(json, "size")).value_or(0), text("sha256").toLatin1()};

    // The version goes into a file name.
    static const QRegularExpression versionForm(R"(\A[0-9]+(\.[0-9]+)*\z)");
    const QString message = formatText("Vellmore Live %@ %d %@", release.version, release.size, text("sha256"));
    const bool isSound = versionForm.match(release.version).hasMatch()
        && (release.url.scheme() == "https" || release.url.scheme() == "http")
        && isSigned(
            message.toUtf8(), QByteArray::fromBase64(text("signature").toLatin1()), QByteArray::fromBase64(publicKey.toLatin1()));
    return isSound ? std::optional(release) : std::nullopt;
}

bool isNewerVersion(const QString& candidate, const QString& running)
{
    return QVersionNumber::fromString(candidate).normalized() > QVersionNumber::fromString(running).normalized();
}

} // namespace vellmore
