#include "CliArgs.h"
#include "TerminalText.h"
#include "TerminalUi.h"
#include "engine/EngineMessages.h"
#include "engine/FtpAddress.h"
#include "hosts/HostRecord.h"
#include "platform/TextCodec.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCliArgs : public QObject {
    Q_OBJECT
private slots:
    void goodLines();
    void badLines_data();
    void badLines();
    void urls_data();
    void urls();
    void serverTextIsEscapedForTheTerminal();
    void encryptionSchemesAndOptions();
    void addressesAreShownWithoutPasswords_data();
    void addressesAreShownWithoutPasswords();
    void lumoCliNeverPrintsAPassword();
};

namespace {
CliParse parse(std::initializer_list<const char*> words) {
    std::vector<std::string> v;
    for (const char* w : words)
        v.emplace_back(w);
    return ParseCliArgs(v);
}
} // namespace

void TestCliArgs::goodLines() {
    CliParse p =
        parse({"--active", "--ascii", "-v", "--resume", "--timeout", "5", "ftp://h", "get", "/a/b", "dl"});
    QVERIFY2(p.error.empty(), p.error.c_str());
    QCOMPARE(p.args.mode, CliArgs::Mode::Active);
    QVERIFY(p.args.ascii);
    QVERIFY(p.args.verbose);
    QCOMPARE(p.args.existing, CliArgs::Existing::Resume);
    QCOMPARE(*p.args.timeoutSeconds, 5);
    QCOMPARE(p.args.target, std::string("ftp://h"));
    QCOMPARE(p.args.command, std::string("get"));
    QCOMPARE(p.args.args, (std::vector<std::string>{"/a/b", "dl"}));

    p = parse({"Host0", "pwd", "--passive", "--timeout=30"});
    QVERIFY(p.error.empty());
    QCOMPARE(p.args.mode, CliArgs::Mode::Passive);
    QCOMPARE(p.args.existing, CliArgs::Existing::Fail);
    QCOMPARE(*p.args.timeoutSeconds, 30);
    QVERIFY(!p.args.charset);
    QVERIFY(!p.args.parallel);

    p = parse({"--parallel", "10", "ftp://h", "get", "/a"});
    QCOMPARE(p.args.parallel.value_or(0), 10);
    p = parse({"--parallel=1", "ftp://h", "put", "a"});
    QCOMPARE(p.args.parallel.value_or(0), 1);

    // Importing takes a file and no host.
    p = parse({"import", "sitemanager.xml"});
    QVERIFY(p.error.empty());
    QCOMPARE(p.args.command, std::string("import"));
    QVERIFY(p.args.target.empty());
    QCOMPARE(p.args.args, (std::vector<std::string>{"sitemanager.xml"}));

    p = parse({"--charset", "EUC-JP", "h", "ls"});
    QVERIFY(p.error.empty());
    QCOMPARE(*p.args.charset, int(RemoteCharset::EucJp));
    QCOMPARE(*parse({"--charset=cp932", "h", "ls"}).args.charset, int(RemoteCharset::ShiftJis));
    QCOMPARE(*parse({"--charset=iso-2022-jp", "h", "ls"}).args.charset, int(RemoteCharset::Jis));

    p = parse({"デモサーバー", "rm", "--", "-odd-name"});
    QVERIFY(p.error.empty());
    QCOMPARE(p.args.args, std::vector<std::string>{"-odd-name"});

    p = parse({"h", "chmod", "755", "/x"});
    QVERIFY(p.error.empty());
    QVERIFY(parse({"--help"}).args.help);
    QVERIFY(parse({"--help"}).error.empty());
}

void TestCliArgs::badLines_data() {
    QTest::addColumn<QStringList>("words");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("no command") << QStringList{"ftp://h"};
    QTest::newRow("unknown command") << QStringList{"ftp://h", "dance"};
    QTest::newRow("unknown option") << QStringList{"--fast", "ftp://h", "ls"};
    QTest::newRow("too many") << QStringList{"ftp://h", "pwd", "x"};
    QTest::newRow("too few") << QStringList{"ftp://h", "mv", "a"};
    QTest::newRow("bad mode") << QStringList{"ftp://h", "chmod", "rwx", "/a"};
    QTest::newRow("mode of four digits") << QStringList{"ftp://h", "chmod", "0644", "/a"};
    QTest::newRow("charset unknown") << QStringList{"--charset", "latin1", "ftp://h", "ls"};
    QTest::newRow("charset missing") << QStringList{"ftp://h", "ls", "--charset"};
    QTest::newRow("timeout word") << QStringList{"--timeout", "soon", "ftp://h", "ls"};
    QTest::newRow("timeout zero") << QStringList{"--timeout", "0", "ftp://h", "ls"};
    QTest::newRow("timeout missing") << QStringList{"ftp://h", "ls", "--timeout"};
    QTest::newRow("parallel zero") << QStringList{"--parallel=0", "ftp://h", "get", "a"};
    QTest::newRow("parallel eleven") << QStringList{"--parallel", "11", "ftp://h", "get", "a"};
    QTest::newRow("parallel word") << QStringList{"--parallel", "many", "ftp://h", "get", "a"};
    QTest::newRow("parallel missing") << QStringList{"ftp://h", "get", "a", "--parallel"};
    QTest::newRow("bad url") << QStringList{"ftp://", "ls"};
    QTest::newRow("other scheme") << QStringList{"http://h", "ls"};
    QTest::newRow("line break in a path") << QStringList{"ftp://h", "rm", "a\r\nDELE b"};
    QTest::newRow("empty path") << QStringList{"ftp://h", "mkdir", ""};
    QTest::newRow("folder in the address") << QStringList{"ftp://h/pub", "ls"};
}

void TestCliArgs::badLines() {
    QFETCH(QStringList, words);
    std::vector<std::string> v;
    for (const QString& w : words)
        v.push_back(w.toStdString());
    CliParse p = ParseCliArgs(v);
    QVERIFY(!p.error.empty());
}

void TestCliArgs::urls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::newRow("anonymous") << "ftp://127.0.0.1" << true << "anonymous"
                               << "lumo@"
                               << "127.0.0.1" << 21 << "";
    QTest::newRow("user and port") << "ftp://me@example.jp:2121/" << true << "me"
                                   << ""
                                   << "example.jp" << 2121 << "";
    QTest::newRow("encoded") << "FTP://us%40er:p%3Aa%2Fss@h:21" << true << "us@er"
                             << "p:a/ss"
                             << "h" << 21 << "";
    QTest::newRow("at in password") << "ftp://u:a@b@h" << true << "u"
                                    << "a@b"
                                    << "h" << 21 << "";
    QTest::newRow("no host") << "ftp://u:p@" << false << ""
                             << ""
                             << "" << 0 << "";
    QTest::newRow("port 0") << "ftp://h:0" << false << ""
                            << ""
                            << "" << 0 << "";
    QTest::newRow("port too big") << "ftp://h:70000" << false << ""
                                  << ""
                                  << "" << 0 << "";
    QTest::newRow("path") << "ftp://u@h:2121/pub/%E6%97%A5%E6%9C%AC/" << true << "u"
                          << ""
                          << "h" << 2121 << "/pub/日本";
    QTest::newRow("at in path") << "ftp://h/a@b" << true << "anonymous"
                                << "lumo@"
                                << "h" << 21 << "/a@b";
    QTest::newRow("encoded line break in path") << "ftp://h/a%0d%0aDELE%20x" << false << ""
                                                << ""
                                                << "" << 0 << "";
    QTest::newRow("bad escape") << "ftp://u%zz@h" << false << ""
                                << ""
                                << "" << 0 << "";
    QTest::newRow("encoded line break") << "ftp://u:p%0d%0aDELE%20x@h" << false << ""
                                        << ""
                                        << "" << 0 << "";
    QTest::newRow("space in host") << "ftp://a b" << false << ""
                                   << ""
                                   << "" << 0 << "";
}

void TestCliArgs::urls() {
    QFETCH(QString, url);
    QFETCH(bool, ok);
    auto u = ParseFtpUrl(url.toStdString());
    QCOMPARE(u.has_value(), ok);
    if (!ok)
        return;
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(int, port);
    QCOMPARE(QString::fromStdString(u->user), user);
    QCOMPARE(QString::fromStdString(u->password), password);
    QCOMPARE(QString::fromStdString(u->host), host);
    QCOMPARE(u->port, port);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(u->path), path);
}

void TestCliArgs::serverTextIsEscapedForTheTerminal() {
    QCOMPARE(EscapeControls(QStringLiteral("a\x1b[31mb\x07\tc\x7f") + QChar(0x9b) + QStringLiteral("日本")),
             QStringLiteral("a\\x1b[31mb\\x07\\x09c\\x7f\\x9b日本"));
    // Shift-JIS bytes are decoded first; a C1 byte never reaches the terminal as one.
    QCOMPARE(TerminalText(std::string("\x93\xfa\x96\x7b\0", 5)), std::string("日本\\x00"));
    QCOMPARE(TerminalText("\xc2\x9b"
                          "2J"),
             std::string("\\x9b2J"));

    // A refusal and the engine's own line after it reach stderr escaped.
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* err = open_memstream(&buffer, &size);
    QVERIFY(err);
    {
        CliArgs args;
        TerminalUi ui(args, err, false);
        ui.ReplyRefused(WM_FTP_CWD, "550 \x1b]0;owned\x07no\r\n");
        ui.OperationFailed(WM_FTP_CWD, "\x1b[2J失敗\r\n");
        QVERIFY(ui.Failed());
    }
    std::fclose(err);
    const std::string printed(buffer, size);
    std::free(buffer);
    QCOMPARE(printed, std::string("\\x1b[2J失敗 (550 \\x1b]0;owned\\x07no)\n"));
}

void TestCliArgs::encryptionSchemesAndOptions() {
    struct Case {
        const char* url;
        int security;
        int port;
        const char* host;
    };
    for (const Case& c :
         {Case{"ftp://h", HostSecurity::None, 21, "h"}, Case{"FTPES://h", HostSecurity::Explicit, 21, "h"},
          Case{"ftps://u@h", HostSecurity::Implicit, 990, "h"},
          Case{"ftps://h:2990/pub", HostSecurity::Implicit, 2990, "h"},
          Case{"ftp://[::1]:2121", HostSecurity::None, 2121, "::1"},
          Case{"ftpes://u:p@[fe80::1]", HostSecurity::Explicit, 21, "fe80::1"}}) {
        const auto u = ParseFtpUrl(c.url);
        QVERIFY2(u.has_value(), c.url);
        QCOMPARE(u->security, c.security);
        QCOMPARE(u->port, c.port);
        QCOMPARE(u->host, std::string(c.host));
    }
    for (const char* bad :
         {"sftp://h", "ftpx://h", "ftp://[::1", "ftp://[::1]x", "ftp://[g::1]", "ftp://[]", "ftp://::1"})
        QVERIFY2(!ParseFtpUrl(bad), bad);

    CliParse p = ParseCliArgs({"--tls", "--accept-fingerprint", "ab:CD" + std::string(60, 'e'), "h", "pwd"});
    QVERIFY2(p.error.empty(), p.error.c_str());
    QCOMPARE(*p.args.security, HostSecurity::Explicit);
    QCOMPARE(p.args.acceptFingerprint, "ABCD" + std::string(60, 'E'));
    p = parse({"--implicit-tls", "h", "pwd"});
    QCOMPARE(*p.args.security, HostSecurity::Implicit);
    QVERIFY(p.args.acceptFingerprint.empty());
    QVERIFY(!parse({"h", "pwd"}).args.security);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--accept-fingerprint", "12:34", "h", "pwd"},
          std::vector<std::string>{"--accept-fingerprint=" + std::string(64, 'x'), "h", "pwd"},
          std::vector<std::string>{"h", "pwd", "--accept-fingerprint"}})
        QVERIFY(!ParseCliArgs(bad).error.empty());
}

void TestCliArgs::addressesAreShownWithoutPasswords_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("port out of range") << "ftp://u:SeCrEt@host:99999"
                                       << "ftp://u:***@host:99999";
    QTest::newRow("with a path") << "ftps://u:SeCrEt@h/pub/a:b"
                                 << "ftps://u:***@h/pub/a:b";
    QTest::newRow("no password") << "ftp://u@host:99999/x"
                                 << "ftp://u@host:99999/x";
    QTest::newRow("no user") << "ftp://host:21/a@b"
                             << "ftp://host:***@b";
    QTest::newRow("empty password") << "ftp://u:@h"
                                    << "ftp://u:***@h";
    QTest::newRow("@ in the password") << "ftp://u:Se@Cr@h:1"
                                       << "ftp://u:***@h:1";
    QTest::newRow("@ in the user") << "ftp://u@x:SeCrEt@h"
                                   << "ftp://u@x:***@h";
    QTest::newRow(": in the password") << "ftp://u:Se:Cr@h"
                                       << "ftp://u:***@h";
    QTest::newRow("encoded user") << "ftp://u%40x%3a:SeCrEt@h"
                                  << "ftp://u%40x%3a:***@h";
    QTest::newRow("/ in the password") << "ftp://u:Se/Cr@h"
                                       << "ftp://u:***@h";
    QTest::newRow("IPv6") << "ftp://u:SeCrEt@[::1]:2121"
                          << "ftp://u:***@[::1]:2121";
    QTest::newRow("IPv6, no user") << "ftp://[::1]:2121/"
                                   << "ftp://[::1]:2121/";
    QTest::newRow("no scheme") << "u:SeCrEt@host"
                               << "u:***@host";
    QTest::newRow("other scheme") << "http://u:SeCrEt@h"
                                  << "http://u:***@h";
    QTest::newRow("cut short") << "ftp://u:SeCrEt"
                               << "ftp://u:SeCrEt";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCliArgs::addressesAreShownWithoutPasswords() {
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(AddressWithoutPassword(address.toStdString())), shown);
}

void TestCliArgs::lumoCliNeverPrintsAPassword() {
    // A store and a cache of the test's own; the cache's temporary folder is open to others.
    QTemporaryDir dir;
    const QString temp = dir.path() + QStringLiteral("/cache/lumo/tmp");
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMO_CONFIG_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
    const auto run = [&env](const QStringList& args, QByteArray* err) {
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(LUMO_CLI), args);
        if (!cli.waitForFinished(30000))
            return -1;
        *err = cli.readAllStandardError() + cli.readAllStandardOutput();
        return cli.exitCode();
    };
    // A malformed address: refused before anything else, its password hidden.
    QByteArray err;
    QCOMPARE(run({QStringLiteral("ftp://u:SeCrEt@host:99999"), QStringLiteral("ls")}, &err), 2);
    QVERIFY2(err.contains("'ftp://u:***@host:99999' is not an ftp://"), err.constData());
    QVERIFY2(!err.contains("SeCrEt"), err.constData());
    // A name that no host has, typed like an address without its scheme.
    QCOMPARE(run({QStringLiteral("u:SeCrEt@nohost"), QStringLiteral("ls")}, &err), 2);
    QVERIFY2(err.contains("no host 'u:***@nohost'"), err.constData());
    QVERIFY2(!err.contains("SeCrEt"), err.constData());
    // The refused temporary folder is said first, with how to mend it, and left as it is.
    const QByteArray line =
        "lumo-cli: " + QStringLiteral("一時フォルダ %1 はほかのユーザーも開けるため").arg(temp).toUtf8();
    QVERIFY2(err.startsWith(line), err.constData());
    QVERIFY2(err.contains(("「chmod 700 " + temp + "」").toUtf8()), err.constData());
    QCOMPARE(QFile::permissions(temp) & QFileDevice::ReadOther, QFileDevice::ReadOther);
}

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cli_args.moc"
