#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The messaging gateway's settings as the Messaging pane edits them: the "_config_messaging"
// section of the backend preferences, the texts the pane shows and the messages of its checks.
struct MessagingGatewaySettings
{
    bool gatewayEnabled = false;
    int rateLimitSeconds = 5;
    bool discordEnabled = false;
    QString discordToken;
    QString discordChannels;
    QString discordPrefix = QStringLiteral("!");
    bool discordMentionRequired = false;
    bool imessageEnabled = false;
    QString imessageSelfHandles;
    QString imessagePrefix = QStringLiteral("Kavo ");
    QString imessageReplyMarker = QStringLiteral("🤖");
    int imessagePollSeconds = 3;

    // Fills every field from the section; the token only from the section's own "token" (the
    // caller puts the keychain's copy over it). Channels keep their text when the section has none.
    void load(const QJsonObject& section);
    // The section built afresh; the token goes only in `tokenToSend` form: a text to store, a
    // clear command when empty, nothing when none (the stored token stays).
    QJsonObject section(const std::optional<QString>& tokenToSend) const;
    // "Kavo what’s on my calendar?" with the trimmed prefix ("Kavo" when it is blank).
    QString promptExample() const;

    // Splits at ",", trims blanks (not line breaks) and drops empty pieces; order and duplicates stay.
    static QStringList commaList(const QString& text);

    // The "iMessage access" message for a reply object of the access check; `fillIn` receives the
    // handles to put into the field when the check found them for an empty field.
    static QString accessCheckMessage(const QJsonObject& reply, const QString& currentHandles, const QString& prefix,
                                      QString* fillIn);
    static QString discordTestMessage(const QJsonObject& reply);
};
