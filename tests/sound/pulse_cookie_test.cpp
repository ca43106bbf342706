// When the output may hand the server a cookie of zeros instead of letting
// libpulse write one into the home folder: only with no cookie of the
// user's anywhere libpulse looks, and only for servers on local sockets. An
// end-to-end test on one account cannot see this: the server admits its own
// user by the socket's credentials, whatever cookie comes.
#include "pulse_cookie.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CookieCase {
    const char* name;
    const char* pulseServer;   // nullptr: unset
    const char* clientConf;    // the client settings' text
    const char* fileInHome;    // a file made in the home folder, or nullptr
    bool pulseCookie;          // PULSE_COOKIE names a file
    bool configHomeElsewhere;  // XDG_CONFIG_HOME is not ~/.config
    bool zerosWillDo;
};

constexpr std::array<CookieCase, 14> Cases{{
    // clang-format off
    {"NoCookieAnywhereTheDefaultServer",     nullptr, "", nullptr, false, false, true},
    {"PulseCookieNamesOne",                  nullptr, "", nullptr, true, false, false},
    {"ConfigPulseCookie",                    nullptr, "", ".config/pulse/cookie", false, false, false},
    {"CookieInTheConfigHomeNamed",           nullptr, "", "config/pulse/cookie", false, true, false},
    {"OldPulseCookieInHome",                 nullptr, "", ".pulse-cookie", false, false, false},
    {"ClientConfNamesACookieFile",           nullptr, "cookie-file = /somewhere/cookie\n", nullptr, false, false, false},
    {"UnixSocketServer",                     "unix:/run/user/1000/pulse/native", "", nullptr, false, false, true},
    {"SocketPathServer",                     "/run/user/1000/pulse/native", "", nullptr, false, false, true},
    {"TcpServer",                            "tcp:192.168.1.2:4713", "", nullptr, false, false, false},
    {"HostNameServer",                       "sound.example.org", "", nullptr, false, false, false},
    {"ListOfLocalSockets",                   "unix:/a/native /b/native", "", nullptr, false, false, true},
    {"ListWithARemoteServer",                "unix:/a/native tcp:sound.example.org", "", nullptr, false, false, false},
    {"ClientConfNamesARemoteServer",         nullptr, "default-server = tcp:sound.example.org\n", nullptr, false, false, false},
    {"PulseServerOverridesClientConf",       "unix:/a/native", "default-server = tcp:sound.example.org\n", nullptr, false, false, true},
    // clang-format on
}};

void PrintTo(const CookieCase& row, std::ostream* out)
{
    *out << row.name;
}

class PulseCookie : public ::testing::TestWithParam<CookieCase> {
protected:
    static constexpr std::array<const char*, 5> Names{"HOME", "XDG_CONFIG_HOME", "PULSE_COOKIE", "PULSE_SERVER",
                                                      "PULSE_CLIENTCONFIG"};

    void SetUp() override
    {
        for (const char* name : Names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }

    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

bool writeFile(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// The settings are always the test's own, so that the machine's own
// /etc/pulse does not take part.
TEST_P(PulseCookie, ZerosDoOnlyWithNoCookieOfTheUsersAndLocalServers)
{
    const CookieCase& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString home = folder.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    setenv("HOME", QFile::encodeName(home).constData(), 1);
    if (row.configHomeElsewhere)
        setenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/config").constData(), 1);
    if (row.fileInHome) {
        ASSERT_TRUE(writeFile(home + '/' + row.fileInHome, QByteArray(256, '\1')));
    }
    if (row.pulseCookie) {
        ASSERT_TRUE(writeFile(folder.filePath("cookie"), QByteArray(256, '\1')));
        setenv("PULSE_COOKIE", QFile::encodeName(folder.filePath("cookie")).constData(), 1);
    }
    if (row.pulseServer)
        setenv("PULSE_SERVER", row.pulseServer, 1);
    ASSERT_TRUE(writeFile(folder.filePath("client.conf"), row.clientConf));
    setenv("PULSE_CLIENTCONFIG", QFile::encodeName(folder.filePath("client.conf")).constData(), 1);

    EXPECT_EQ(zeroCookieWillDo(), row.zerosWillDo);
}

INSTANTIATE_TEST_SUITE_P(Environments, PulseCookie, ::testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<CookieCase>& info) { return info.param.name; });
