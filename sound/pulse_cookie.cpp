#include "pulse_cookie.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// Where libpulse looks for the user's cookie before it writes a new one.
bool userHasACookie()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    return qEnvironmentVariableIsSet("PULSE_COOKIE") || QFileInfo::exists(config + QStringLiteral("/pulse/cookie"))
        || QFileInfo::exists(QDir::homePath() + QStringLiteral("/.pulse-cookie"));
}

// The client settings libpulse may read: the file PULSE_CLIENTCONFIG names,
// or the user's and the system's with its drop-in folder. Any of them may
// name a server or a cookie.
QStringList clientSettingsFiles()
{
    const QString named = qEnvironmentVariable("PULSE_CLIENTCONFIG");
    if (!named.isEmpty())
        return {named};
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    QStringList files{config + QStringLiteral("/pulse/client.conf"),
                      QDir::homePath() + QStringLiteral("/.pulse/client.conf"),
                      QStringLiteral("/etc/pulse/client.conf")};
    const QDir dropIns(QStringLiteral("/etc/pulse/client.conf.d"));
    for (const QString& name : dropIns.entryList({QStringLiteral("*.conf")}, QDir::Files))
        files << dropIns.filePath(name);
    return files;
}

// The value the client settings give `key`, the last one set as for libpulse.
QString clientSetting(const QString& key)
{
    QString value;
    for (const QString& fileName : clientSettingsFiles()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0 && line.left(equals).trimmed() == key)
                value = line.mid(equals + 1).trimmed();
        }
    }
    return value;
}

// A server on a local socket knows the user by the credentials the socket
// carries; one reached over the network knows them by a cookie alone.
bool onLocalSockets(const QString& servers)
{
    const QStringList names = servers.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return std::ranges::all_of(
        names, [](const QString& name) { return name.startsWith(QStringLiteral("unix:")) || name.startsWith(u'/'); });
}

}  // namespace

// With no cookie of the user's anywhere libpulse looks, it would write one
// into the home folder, for a server on the user's own socket that never
// asks for it: zeros do as well there. A server named elsewhere, or a
// cookie named in the settings, is libpulse's to handle as the user set it.
bool zeroCookieWillDo()
{
    const QString server = qEnvironmentVariableIsSet("PULSE_SERVER") ? qEnvironmentVariable("PULSE_SERVER")
                                                                     : clientSetting(QStringLiteral("default-server"));
    return !userHasACookie() && clientSetting(QStringLiteral("cookie-file")).isEmpty() && onLocalSockets(server);
}
