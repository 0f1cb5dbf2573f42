// lumo-cli run as scripts run it, against pyftpdlib and vsftpd on 127.0.0.1: what each command
// does on the server and on disk, what it prints, and its exit status.
#include "StoreFixture.h"
#include "engine/CertificateCheck.h"
#include "fixtures/RealFtpServer.h"
#include "hosts/QXDoc.h"
#include "platform/TextCodec.h"
#include "settings/SettingNames.h"
#include "settings/SettingsKey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <fstream>

namespace {
struct Run {
    int status = -1;
    QString out;
    QString err;
};

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file below a folder, as relative path and contents, for comparing two trees.
QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        out.insert(rel, QFileInfo(path).isDir() ? QByteArray("<folder>") : FileBytes(path));
    }
    return out;
}

// Writes a file under a name of raw bytes, as a server's disk may hold it whatever its set.
bool WriteRawName(const QString& folder, const std::string& raw, const QByteArray& data) {
    if (!QDir().mkpath(folder))
        return false;
    std::ofstream out(QFile::encodeName(folder).toStdString() + "/" + raw, std::ios::binary);
    out.write(data.constData(), data.size());
    return bool(out);
}

bool RawNameExists(const QString& folder, const std::string& raw) {
    struct stat st;
    return ::stat((QFile::encodeName(folder).toStdString() + "/" + raw).c_str(), &st) == 0;
}

// How often a -v run sent a command; a transfer session marks its lines with its number.
int CommandsSent(const Run& r, const QString& command) {
    return r.err.count(
        QRegularExpression(QStringLiteral("^(\\[\\d+\\] )?") + command, QRegularExpression::MultilineOption));
}
} // namespace

class TestLumoCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void commands_data();
    void commands();
    void existingFilesFollowTheOptions();
    void downloadsNeverLoseAFile();
    void registeredHostsByNameAndKey();
    void badInputGetsUsageAndStatus2();
    void failuresOfTheSession();
    void serverTextIsShownEscaped();
    void namesInEachCharacterSet();
    void unreadableLineFailsAFolderDownload();
    void serverThatListsOnlyByMlsd();
    void encryptedSessionsAndCertificates();
    void importedHostConnectsWithItsPassword();
    void mirrorKeepsAFolderPairTheSame_data();
    void mirrorKeepsAFolderPairTheSame();
    void mirrorOnVsftpdAndAfterACut();

private:
    void StartCli(QProcess& p, const QStringList& args, const QString& workDir = {});
    Run Cli(const QStringList& args, const QString& workDir = {});
    // A run as on a computer whose local time zone is `zone` ("Asia/Tokyo").
    Run CliInZone(const char* zone, const QStringList& args);
    // `server`'s account as the window registers a host, and storing it in place of one so named.
    static HostRecord HostOf(const RealFtpServer& server, const char* name);
    bool Register(const HostRecord& host);
    QString Url(const RealFtpServer& server) const;
    void Seed(const QString& root);

    QTemporaryDir m_config;
    QTemporaryDir m_work;
    std::unique_ptr<RealFtpServer> m_servers[2];
};

void TestLumoCli::initTestCase() {
    QVERIFY(m_config.isValid() && m_work.isValid());
    m_servers[0] = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Pyftpdlib);
    m_servers[1] = std::make_unique<RealFtpServer>(RealFtpServer::Kind::Vsftpd);
    for (auto& server : m_servers)
        QVERIFY2(server->start(), qPrintable(server->error()));
}

void TestLumoCli::cleanupTestCase() {
    for (auto& server : m_servers)
        server.reset();
}

void TestLumoCli::StartCli(QProcess& p, const QStringList& args, const QString& workDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMO_CONFIG_DIR"), m_config.path());
    // No run reaches the user's own keyring: imported passwords stay in this store.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir.isEmpty() ? m_work.path() : workDir);
    p.start(QStringLiteral(LUMO_CLI), args);
}

Run TestLumoCli::Cli(const QStringList& args, const QString& workDir) {
    QProcess p;
    StartCli(p, args, workDir);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        r.err = QStringLiteral("lumo-cli did not end normally");
        return r;
    }
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

Run TestLumoCli::CliInZone(const char* zone, const QStringList& args) {
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    const Run r = Cli(args);
    if (wasSet)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    return r;
}

HostRecord TestLumoCli::HostOf(const RealFtpServer& server, const char* name) {
    HostRecord host;
    host.Name = name;
    host.Adr = "127.0.0.1";
    host.Port = server.port();
    host.User = server.user().toStdString();
    host.Pass = server.password().toStdString();
    host.Pasv = 1;
    return host;
}

bool TestLumoCli::Register(const HostRecord& host) {
    RegistryStore::setGlobalFilePath(m_config.path() + QStringLiteral("/lumo.reg"));
    CQXDoc doc;
    HostList hosts = doc.LoadAllHosts();
    std::erase_if(hosts, [&](const HostRecord& h) { return h.Name == host.Name; });
    hosts.push_back(host);
    return doc.SaveAllHosts(hosts);
}

QString TestLumoCli::Url(const RealFtpServer& server) const {
    return QStringLiteral("ftp://%1:%2@127.0.0.1:%3")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(server.user())),
             QString::fromUtf8(QUrl::toPercentEncoding(server.password())))
        .arg(server.port());
}

void TestLumoCli::Seed(const QString& root) {
    QDir(root).removeRecursively();
    WriteFile(root + QStringLiteral("/a.txt"), "alpha\n");
    WriteFile(root + QStringLiteral("/sub/b.bin"), QByteArray(70000, '\x5a') + QByteArray("\0\r\n", 3));
    WriteFile(root + QStringLiteral("/sub/deep/c.txt"), "c\n");
    WriteFile(root + QStringLiteral("/日本語/ファイル.txt"), "にほんご\n");
    QDir().mkpath(root + QStringLiteral("/empty"));
}

void TestLumoCli::commands_data() {
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("mode");
    QTest::newRow("pyftpdlib passive") << 0 << QStringLiteral("--passive");
    QTest::newRow("pyftpdlib active") << 0 << QStringLiteral("--active");
    QTest::newRow("vsftpd passive") << 1 << QStringLiteral("--passive");
    QTest::newRow("vsftpd active") << 1 << QStringLiteral("--active");
}

void TestLumoCli::commands() {
    QFETCH(int, server);
    QFETCH(QString, mode);
    const RealFtpServer& s = *m_servers[server];
    const QString root = s.root();
    Seed(root);
    const QString url = Url(s);
    const QString home = QString::fromStdString(s.homePath());

    const Run pwd = Cli({mode, QStringLiteral("-v"), url, QStringLiteral("pwd")});
    QCOMPARE(pwd.status, 0);
    QCOMPARE(pwd.out, home + u'\n');
    QVERIFY(!pwd.err.contains(QStringLiteral("\nLIST")));

    // Folders first, then files, each row attributes, size, date and name.
    const Run ls = Cli({mode, url, QStringLiteral("ls")});
    QCOMPARE(ls.status, 0);
    QStringList names;
    for (const QString& line : ls.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(u'\t');
        QCOMPARE(cells.size(), 4);
        names << cells[3];
        if (cells[3] == QStringLiteral("a.txt")) {
            QVERIFY(cells[0].startsWith(u'-'));
            QCOMPARE(cells[1], QStringLiteral("6"));
        }
        if (cells[3] == QStringLiteral("sub"))
            QVERIFY(cells[0].startsWith(u'd'));
    }
    QCOMPARE(names, (QStringList{"empty", "sub", "日本語", "a.txt"}));
    // Only the folder asked for is listed, not the login folder first.
    const Run lsSub = Cli({mode, QStringLiteral("-v"), url, QStringLiteral("ls"), QStringLiteral("sub/")});
    QCOMPARE(lsSub.status, 0);
    QCOMPARE(lsSub.err.count(QStringLiteral("\nLIST")), 1);
    QVERIFY(lsSub.out.contains(QStringLiteral("\t70003\t")));
    QVERIFY(lsSub.out.contains(QStringLiteral("\tdeep\n")));

    // get: a file by a path with a Japanese folder, a folder tree, byte for byte.
    const QString down = m_work.path() + QStringLiteral("/down-%1-%2").arg(server).arg(mode);
    QDir(down).removeRecursively();
    QVERIFY(QDir().mkpath(down));
    QCOMPARE(Cli({mode, url, QStringLiteral("get"), QStringLiteral("日本語/ファイル.txt"), down}).status, 0);
    QCOMPARE(FileBytes(down + QStringLiteral("/ファイル.txt")), QByteArray("にほんご\n"));
    // Trees go over three connections to vsftpd and over one (the session that lists them) to
    // pyftpdlib; every other run takes the default.
    const QString parallel = server == 1 ? QStringLiteral("--parallel=3") : QStringLiteral("--parallel=1");
    QCOMPARE(Cli({mode, parallel, url, QStringLiteral("get"), QStringLiteral("sub"), down}).status, 0);
    QCOMPARE(Tree(down + QStringLiteral("/sub")), Tree(root + QStringLiteral("/sub")));
    // A file that cannot be fetched (a link to nothing) fails alone; the others still come, and
    // the failures are named at the end.
    WriteFile(root + QStringLiteral("/mixed/one.txt"), "one\n");
    WriteFile(root + QStringLiteral("/mixed/two.txt"), "two\n");
    QVERIFY(QFile::link(QStringLiteral("nowhere"), root + QStringLiteral("/mixed/gone")));
    const Run mixed = Cli({mode, parallel, url, QStringLiteral("get"), QStringLiteral("mixed"), down});
    QVERIFY(QFile::remove(root + QStringLiteral("/mixed/gone")));
    QCOMPARE(mixed.status, 1);
    QVERIFY2(mixed.err.contains(QStringLiteral("lumo-cli: 1 of 3 files failed:\n  ")) &&
                 mixed.err.endsWith(QStringLiteral("/mixed/gone\n")),
             qPrintable(mixed.err));
    QCOMPARE(FileBytes(down + QStringLiteral("/mixed/one.txt")), QByteArray("one\n"));
    QCOMPARE(FileBytes(down + QStringLiteral("/mixed/two.txt")), QByteArray("two\n"));
    // Without LOCALDIR the file lands in the current directory.
    // A file is known by its size: no folder is entered or listed for it.
    const Run one =
        Cli({mode, QStringLiteral("-v"), url, QStringLiteral("get"), QStringLiteral("a.txt")}, down);
    QCOMPARE(one.status, 0);
    QVERIFY2(one.err.contains(QStringLiteral("\nSIZE ")) && !one.err.contains(QStringLiteral("LIST")) &&
                 !one.err.contains(QStringLiteral("CWD")),
             qPrintable(one.err));
    QCOMPARE(FileBytes(down + QStringLiteral("/a.txt")), QByteArray("alpha\n"));
    // A link to a file, which the list shows as a folder: it cannot be entered, so it is fetched
    // as the file, and no empty folder is left in its place.
    QVERIFY(QFile::link(QStringLiteral("a.txt"), root + QStringLiteral("/alink")));
    const Run link = Cli({mode, url, QStringLiteral("get"), QStringLiteral("alink"), down});
    QVERIFY(QFile::remove(root + QStringLiteral("/alink")));
    QCOMPARE(link.status, 0);
    QCOMPARE(FileBytes(down + QStringLiteral("/alink")), QByteArray("alpha\n"));

    // put: a file and a folder tree into a remote folder.
    const QString up = m_work.path() + QStringLiteral("/up-%1-%2").arg(server).arg(mode);
    QDir(up).removeRecursively();
    WriteFile(up + QStringLiteral("/tree/one.bin"), QByteArray(100001, '\x01'));
    WriteFile(up + QStringLiteral("/tree/inner/two.txt"), "two\n");
    WriteFile(up + QStringLiteral("/tree/inner/empty.txt"), "");
    WriteFile(up + QStringLiteral("/single.txt"), "single\n");
    QCOMPARE(
        Cli({mode, url, QStringLiteral("put"), up + QStringLiteral("/single.txt"), QStringLiteral("empty")})
            .status,
        0);
    QCOMPARE(FileBytes(root + QStringLiteral("/empty/single.txt")), QByteArray("single\n"));
    QCOMPARE(
        Cli({mode, parallel, url, QStringLiteral("put"), up + QStringLiteral("/tree"), QStringLiteral("sub")})
            .status,
        0);
    QCOMPARE(Tree(root + QStringLiteral("/sub/tree")), Tree(up + QStringLiteral("/tree")));

    // mkdir, mv within a folder and across folders, chmod.
    QCOMPARE(Cli({mode, url, QStringLiteral("mkdir"), QStringLiteral("sub/新しいフォルダ")}).status, 0);
    QVERIFY(QFileInfo(root + QStringLiteral("/sub/新しいフォルダ")).isDir());
    const Run mkdirAgain = Cli({mode, url, QStringLiteral("mkdir"), QStringLiteral("sub/新しいフォルダ")});
    QCOMPARE(mkdirAgain.status, 1);
    QVERIFY2(mkdirAgain.err.contains(QStringLiteral("フォルダの作成ができませんでした。")),
             qPrintable(mkdirAgain.err));
    QCOMPARE(Cli({mode, url, QStringLiteral("mv"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}).status,
             0);
    QCOMPARE(FileBytes(root + QStringLiteral("/b.txt")), QByteArray("alpha\n"));
    QCOMPARE(Cli({mode, url, QStringLiteral("mv"), QStringLiteral("b.txt"),
                  home + QStringLiteral("/sub/deep/b.txt")})
                 .status,
             0);
    QCOMPARE(FileBytes(root + QStringLiteral("/sub/deep/b.txt")), QByteArray("alpha\n"));
    QVERIFY(!QFile::exists(root + QStringLiteral("/b.txt")));
    const Run chmod =
        Cli({mode, url, QStringLiteral("chmod"), QStringLiteral("600"), QStringLiteral("sub/deep/b.txt")});
    if (server == 0) {
        QCOMPARE(chmod.status, 0);
        const QFileDevice::Permissions perms =
            QFileInfo(root + QStringLiteral("/sub/deep/b.txt")).permissions();
        QVERIFY(perms.testFlag(QFileDevice::WriteOwner) && !perms.testFlag(QFileDevice::ReadGroup) &&
                !perms.testFlag(QFileDevice::ReadOther));
    } else {
        // vsftpd refuses SITE CHMOD to anonymous users: a failure with the server's words.
        QCOMPARE(chmod.status, 1);
        QVERIFY2(chmod.err.contains(QStringLiteral("属性の変更ができませんでした。")), qPrintable(chmod.err));
    }

    // rm: a file, a link shown as a folder (the link alone goes), and a folder with everything in
    // it, a link to the same folder among it. The folder stays inside the root: pyftpdlib refuses
    // to touch links that point outside it.
    const QString outside = root + QStringLiteral("/target");
    WriteFile(outside + QStringLiteral("/keep.txt"), "keep\n");
    QVERIFY(QFile::link(outside, root + QStringLiteral("/outlink")));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/sub/deep/outlink")));
    QCOMPARE(Cli({mode, url, QStringLiteral("rm"), QStringLiteral("outlink")}).status, 0);
    QVERIFY(!QFileInfo(root + QStringLiteral("/outlink")).isSymLink());
    QCOMPARE(Cli({mode, url, QStringLiteral("rm"), QStringLiteral("sub/deep/c.txt")}).status, 0);
    QVERIFY(!QFile::exists(root + QStringLiteral("/sub/deep/c.txt")));
    QCOMPARE(Cli({mode, url, QStringLiteral("rm"), QStringLiteral("sub")}).status, 0);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/sub")));
    QCOMPARE(FileBytes(outside + QStringLiteral("/keep.txt")), QByteArray("keep\n"));
    QVERIFY(QFileInfo(root + QStringLiteral("/empty")).isDir());

    // A path that is not there: exit 1 and a line that names it.
    const Run missing = Cli({mode, url, QStringLiteral("get"), QStringLiteral("nothing.txt"), down});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.contains(QStringLiteral("nothing.txt")));
    const Run lsMissing = Cli({mode, url, QStringLiteral("ls"), QStringLiteral("nowhere")});
    QCOMPARE(lsMissing.status, 1);
    QVERIFY(lsMissing.out.isEmpty());
    QVERIFY(lsMissing.err.contains(QStringLiteral("550")));
}

void TestLumoCli::existingFilesFollowTheOptions() {
    const RealFtpServer& s = *m_servers[0];
    Seed(s.root());
    const QString url = Url(s);
    const QString down = m_work.path() + QStringLiteral("/existing");
    QDir(down).removeRecursively();
    const QByteArray remote = FileBytes(s.root() + QStringLiteral("/sub/b.bin"));
    WriteFile(down + QStringLiteral("/b.bin"), remote.left(1000));

    // Default: nothing is touched, exit 1 with a line naming the file.
    const Run refused = Cli({url, QStringLiteral("get"), QStringLiteral("sub/b.bin"), down});
    QCOMPARE(refused.status, 1);
    QVERIFY(refused.err.contains(QStringLiteral("b.bin exists already")));
    QCOMPARE(FileBytes(down + QStringLiteral("/b.bin")), remote.left(1000));
    const Run skipped =
        Cli({QStringLiteral("--skip"), url, QStringLiteral("get"), QStringLiteral("sub/b.bin"), down});
    QCOMPARE(skipped.status, 0);
    QCOMPARE(FileBytes(down + QStringLiteral("/b.bin")), remote.left(1000));
    // Resume fetches the rest with REST; overwrite fetches it whole.
    const Run resumed = Cli({QStringLiteral("--resume"), QStringLiteral("-v"), url, QStringLiteral("get"),
                             QStringLiteral("sub/b.bin"), down});
    QCOMPARE(resumed.status, 0);
    QVERIFY(resumed.err.contains(QStringLiteral("REST 1000")));
    QCOMPARE(FileBytes(down + QStringLiteral("/b.bin")), remote);
    WriteFile(down + QStringLiteral("/b.bin"), "other");
    QCOMPARE(
        Cli({QStringLiteral("--overwrite"), url, QStringLiteral("get"), QStringLiteral("sub/b.bin"), down})
            .status,
        0);
    QCOMPARE(FileBytes(down + QStringLiteral("/b.bin")), remote);

    // A rename onto a name that is taken: refused unless --overwrite, as for transfers.
    WriteFile(s.root() + QStringLiteral("/taken.txt"), "taken\n");
    const Run renameRefused =
        Cli({url, QStringLiteral("mv"), QStringLiteral("a.txt"), QStringLiteral("taken.txt")});
    QCOMPARE(renameRefused.status, 1);
    QVERIFY2(renameRefused.err.contains(QStringLiteral("taken.txt exists already")),
             qPrintable(renameRefused.err));
    QCOMPARE(FileBytes(s.root() + QStringLiteral("/taken.txt")), QByteArray("taken\n"));
    QCOMPARE(FileBytes(s.root() + QStringLiteral("/a.txt")), QByteArray("alpha\n"));
    QCOMPARE(Cli({QStringLiteral("--overwrite"), url, QStringLiteral("mv"), QStringLiteral("a.txt"),
                  QStringLiteral("taken.txt")})
                 .status,
             0);
    QCOMPARE(FileBytes(s.root() + QStringLiteral("/taken.txt")), QByteArray("alpha\n"));

    // The same for an upload: the remote file is kept, resumed, replaced.
    WriteFile(s.root() + QStringLiteral("/up.bin"), remote.left(500));
    WriteFile(down + QStringLiteral("/up.bin"), remote);
    QCOMPARE(Cli({url, QStringLiteral("put"), down + QStringLiteral("/up.bin")}).status, 1);
    QCOMPARE(
        Cli({QStringLiteral("--skip"), url, QStringLiteral("put"), down + QStringLiteral("/up.bin")}).status,
        0);
    QCOMPARE(FileBytes(s.root() + QStringLiteral("/up.bin")), remote.left(500));
    QCOMPARE(Cli({QStringLiteral("--resume"), url, QStringLiteral("put"), down + QStringLiteral("/up.bin")})
                 .status,
             0);
    QCOMPARE(FileBytes(s.root() + QStringLiteral("/up.bin")), remote);

    // A folder that exists: refused by default; --overwrite sends into it, folders that exist
    // there are no failure.
    WriteFile(down + QStringLiteral("/sub/deep/c.txt"), "new c\n");
    QCOMPARE(Cli({url, QStringLiteral("put"), down + QStringLiteral("/sub")}).status, 1);
    const Run merged =
        Cli({QStringLiteral("--overwrite"), url, QStringLiteral("put"), down + QStringLiteral("/sub")});
    QCOMPARE(merged.status, 0);
    QVERIFY2(merged.err.isEmpty(), qPrintable(merged.err));
    QCOMPARE(FileBytes(s.root() + QStringLiteral("/sub/deep/c.txt")), QByteArray("new c\n"));
}

void TestLumoCli::downloadsNeverLoseAFile() {
    // vsftpd serves names as the bytes on its disk: "café" composed and decomposed, and two names
    // that are no UTF-8 and decode alike, become two local names each.
    const RealFtpServer& v = *m_servers[1];
    QDir(v.root()).removeRecursively();
    const std::string names[] = {"caf\xc3\xa9", "cafe\xcc\x81", "bad\xff", "bad\xfe"};
    for (const std::string& name : names)
        QVERIFY(WriteRawName(v.root() + "/clash", name, QByteArray::fromStdString(name)));
    QTemporaryDir dl;
    const Run clash = Cli(
        {QStringLiteral("--overwrite"), Url(v), QStringLiteral("get"), QStringLiteral("clash"), dl.path()});
    QCOMPARE(clash.status, 1);
    QSet<QByteArray> kept;
    for (const QString& name : QDir(dl.path() + "/clash").entryList(QDir::Files))
        kept.insert(FileBytes(dl.path() + "/clash/" + name));
    QCOMPARE(kept.size(), 4);
    for (const char* bytes : {"caf%C3%A9)", "cafe%CC%81)", "bad%FF)", "bad%FE)"})
        QVERIFY2(clash.err.contains(QLatin1String(bytes)), qPrintable(clash.err));
    QVERIFY2(clash.err.contains(QStringLiteral("として保存されるため、後のものを")), qPrintable(clash.err));

    // --resume of a folder: a partial file continues, a whole one is not fetched again, a longer
    // one is a failure that leaves it as it is.
    const RealFtpServer& s = *m_servers[0];
    Seed(s.root());
    const QString url = Url(s);
    QCOMPARE(Cli({url, QStringLiteral("get"), QStringLiteral("sub"), dl.path()}).status, 0);
    const QByteArray whole = FileBytes(s.root() + "/sub/b.bin");
    WriteFile(dl.path() + "/sub/b.bin", whole.left(1000));
    const Run resumed = Cli({QStringLiteral("--resume"), QStringLiteral("-v"), url, QStringLiteral("get"),
                             QStringLiteral("sub"), dl.path()});
    QCOMPARE(resumed.status, 0);
    QVERIFY(resumed.err.contains(QStringLiteral("REST 1000")));
    QVERIFY2(!resumed.err.contains(QStringLiteral("RETR /sub/deep/c.txt")), qPrintable(resumed.err));
    QCOMPARE(FileBytes(dl.path() + "/sub/b.bin"), whole);
    WriteFile(dl.path() + "/sub/deep/c.txt", "longer than c\n");
    QCOMPARE(Cli({QStringLiteral("--resume"), url, QStringLiteral("get"), QStringLiteral("sub"), dl.path()})
                 .status,
             1);
    QCOMPARE(FileBytes(dl.path() + "/sub/deep/c.txt"), QByteArray("longer than c\n"));

    // A message of several lines is one line on stderr, its lines apart. (In ASCII mode lumo-cli
    // lists the target folder, whose rows show the folder in the way; otherwise the size it asks
    // for says nothing, and the server refuses the file.)
    WriteFile(dl.path() + "/up/sub", "a file where the server has a folder");
    const Run clashUp = Cli({QStringLiteral("--ascii"), url, QStringLiteral("put"), dl.path() + "/up/sub"});
    QCOMPARE(clashUp.status, 1);
    QVERIFY2(clashUp.err.contains(QStringLiteral("存在するため、 ファイル「sub」")), qPrintable(clashUp.err));
    const Run refusedUp = Cli({url, QStringLiteral("put"), dl.path() + "/up/sub"});
    QCOMPARE(refusedUp.status, 1);
    QVERIFY(QFileInfo(s.root() + QStringLiteral("/sub")).isDir());
}

void TestLumoCli::registeredHostsByNameAndKey() {
    const RealFtpServer& s = *m_servers[0];
    Seed(s.root());
    {
        RegistryStore::setGlobalFilePath(m_config.path() + QStringLiteral("/lumo.reg"));
        HostRecord other;
        other.Name = "other";
        other.Adr = "127.0.0.1";
        other.Port = 1;
        HostRecord host;
        host.Name = "テスト サーバー";
        host.Adr = "127.0.0.1";
        host.Port = s.port();
        host.User = s.user().toStdString();
        host.Pass = s.password().toStdString();
        CQXDoc doc;
        doc.SaveAllHosts({other, host});
    }
    // A damaged line in Host0 costs that line alone; the line on stderr says where the original is.
    QFile store(m_config.path() + QStringLiteral("/lumo.reg"));
    QVERIFY(store.open(QIODevice::ReadWrite));
    QByteArray text = store.readAll();
    const QByteArray hide = "\"Hide\"=dword:00000000";
    QVERIFY(text.contains(hide));
    text.replace(text.indexOf(hide), hide.size(), "\"Hide\"=dword:zz");
    QVERIFY(store.resize(0) && store.write(text) == text.size());
    store.close();
    const Run byName = Cli({QStringLiteral("テスト サーバー"), QStringLiteral("ls"), QStringLiteral("sub")});
    QCOMPARE(byName.status, 0);
    QVERIFY(byName.out.contains(QStringLiteral("\tb.bin\n")));
    QVERIFY2(byName.err.contains(QStringLiteral(" was damaged; 1 unreadable lines were skipped, the original "
                                                "is kept as %1.broken-")
                                     .arg(store.fileName())),
             qPrintable(byName.err));
    const Run byKey = Cli({QStringLiteral("host1"), QStringLiteral("pwd")});
    QCOMPARE(byKey.status, 0);
    QCOMPARE(byKey.out, QStringLiteral("/\n"));
    QVERIFY2(byKey.err.isEmpty(), qPrintable(byKey.err));
    // Host0 listens nowhere: the engine's words and exit 1.
    const Run refused = Cli({QStringLiteral("Host0"), QStringLiteral("pwd")});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("接続エラーです")), qPrintable(refused.err));
}

void TestLumoCli::badInputGetsUsageAndStatus2() {
    const QString url = Url(*m_servers[0]);
    const QList<QStringList> lines = {
        {},
        {url},
        {url, QStringLiteral("fly")},
        {url, QStringLiteral("get")},
        {url, QStringLiteral("chmod"), QStringLiteral("9x9"), QStringLiteral("a.txt")},
        {QStringLiteral("--bogus"), url, QStringLiteral("pwd")},
        {QStringLiteral("--timeout"), QStringLiteral("soon"), url, QStringLiteral("pwd")},
        {QStringLiteral("ftp://"), QStringLiteral("pwd")},
        {QStringLiteral("ftp://h:99999"), QStringLiteral("pwd")},
        {QStringLiteral("ftp://u%0d%0aDELE%20x@127.0.0.1"), QStringLiteral("pwd")},
        {QStringLiteral("import")},
        {QStringLiteral("import"), QStringLiteral("a.xml"), QStringLiteral("b.xml")},
    };
    for (const QStringList& args : lines) {
        const Run r = Cli(args);
        QVERIFY2(r.status == 2, qPrintable(args.join(u' ') + QStringLiteral(" -> ") + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("usage: lumo-cli")), qPrintable(r.err));
    }
    // A TARGET that is neither an address nor a registered host.
    const Run unknown = Cli({QStringLiteral("no-such-host"), QStringLiteral("pwd")});
    QCOMPARE(unknown.status, 2);
    QVERIFY(unknown.err.contains(QStringLiteral("no-such-host")));
    QVERIFY(unknown.err.contains(QStringLiteral("usage: lumo-cli")));
    const Run help = Cli({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains(QStringLiteral("usage: lumo-cli")));
}

void TestLumoCli::failuresOfTheSession() {
    const RealFtpServer& s = *m_servers[0];
    // A wrong password: the server's refusal, exit 1, no password anywhere in the output.
    const Run wrong =
        Cli({QStringLiteral("-v"), QStringLiteral("ftp://%1:sesame@127.0.0.1:%2").arg(s.user()).arg(s.port()),
             QStringLiteral("pwd")});
    QCOMPARE(wrong.status, 1);
    // The engine's words say which part of the account the server refused, its reply follows.
    QVERIFY2(
        wrong.err.contains(QStringLiteral("ログインできませんでした（パスワードが拒否されました）。 (530")),
        qPrintable(wrong.err));
    QVERIFY(!wrong.err.contains(QStringLiteral("sesame")));
    QVERIFY(wrong.err.contains(QStringLiteral("PASS\n")));
    // Nobody listens.
    const Run closed = Cli({QStringLiteral("ftp://127.0.0.1:1"), QStringLiteral("pwd")});
    QCOMPARE(closed.status, 1);
    QVERIFY(closed.err.contains(QStringLiteral("接続エラーです（接続を拒否されました）")));
    // A local folder that is not there is refused before connecting.
    const Run noFolder =
        Cli({Url(s), QStringLiteral("get"), QStringLiteral("a.txt"), QStringLiteral("/nonexistent/x")});
    QCOMPARE(noFolder.status, 1);
    QVERIFY(noFolder.err.contains(QStringLiteral("/nonexistent/x")));
}

void TestLumoCli::serverTextIsShownEscaped() {
    const RealFtpServer& s = *m_servers[0];
    Seed(s.root());
    // A name that would retitle the terminal, turn it red and split the row's columns.
    const QByteArray evil = "evil\x1b]0;pwned\x07\x1b[31m\tx.txt";
    WriteFile(s.root() + u'/' + QFile::decodeName(evil), "e\n");
    // Plain names go out as they are, a DEL and C1 controls escaped like the rest.
    WriteFile(s.root() + QStringLiteral("/a~b\\c d.txt"), "p\n");
    WriteFile(s.root() + u'/' + QFile::decodeName("del\x7f\xc2\x9b.txt"), "d\n");
    const Run ls = Cli({QStringLiteral("-v"), Url(s), QStringLiteral("ls")});
    QCOMPARE(ls.status, 0);
    QVERIFY2(ls.out.contains(QStringLiteral("\tevil\\x1b]0;pwned\\x07\\x1b[31m\\x09x.txt\n")),
             qPrintable(ls.out));
    QVERIFY2(ls.out.contains(QStringLiteral("\ta~b\\c d.txt\n")), qPrintable(ls.out));
    QVERIFY2(ls.out.contains(QStringLiteral("\tdel\\x7f\\x9b.txt\n")), qPrintable(ls.out));
    for (const QString& text : {ls.out, ls.err}) {
        for (QChar c : text)
            QVERIFY2(c >= u' ' || c == u'\n' || c == u'\t', qPrintable(text));
    }
    // A name asked for that is not there comes back in the failure line, escaped as well.
    const Run missing = Cli({Url(s), QStringLiteral("rm"), QStringLiteral("gone\x1b[2J")});
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("gone\\x1b[2J")), qPrintable(missing.err));
    QVERIFY(!missing.err.contains(QChar(0x1b)));
}

void TestLumoCli::namesInEachCharacterSet() {
    // vsftpd sends names as the bytes on its disk and offers no UTF8 feature.
    const RealFtpServer& s = *m_servers[1];
    const QString root = s.root();
    QDir(root).removeRecursively();
    const QString guide = QStringLiteral("ガイド.txt"), shown = QStringLiteral("表示.txt");
    const std::string euc = EncodeIn(RemoteCharset::EucJp, guide);
    const std::string sjis = EncodeIn(RemoteCharset::ShiftJis, shown);
    QVERIFY(WriteRawName(root + "/euc", euc, "euc\n"));
    QVERIFY(WriteRawName(root + "/sjis", sjis, "sjis\n"));
    QVERIFY(WriteRawName(root + "/utf8", "資料.txt", "utf8\n"));
    QVERIFY(QDir().mkpath(root + "/up"));
    const QString url = Url(s);

    // On 自動 a listing of EUC-JP names is recognised as such, a CP932 one as CP932.
    const Run lsEuc = Cli({url, QStringLiteral("ls"), QStringLiteral("euc")});
    QCOMPARE(lsEuc.status, 0);
    QVERIFY2(lsEuc.out.contains(u'\t' + guide + u'\n'), qPrintable(lsEuc.out));
    const Run lsSjis = Cli({url, QStringLiteral("ls"), QStringLiteral("sjis")});
    QVERIFY2(lsSjis.out.contains(u'\t' + shown + u'\n'), qPrintable(lsSjis.out));

    // Downloads land under the decoded names, in UTF-8.
    QTemporaryDir dl;
    for (const char* folder : {"euc", "sjis", "utf8"})
        QCOMPARE(Cli({url, QStringLiteral("get"), QString::fromLatin1(folder), dl.path()}).status, 0);
    QCOMPARE(FileBytes(dl.path() + "/euc/" + guide), QByteArray("euc\n"));
    QCOMPARE(FileBytes(dl.path() + "/sjis/" + shown), QByteArray("sjis\n"));
    QCOMPARE(FileBytes(dl.path() + "/utf8/資料.txt"), QByteArray("utf8\n"));

    // Going back, the name is encoded in the set the command line names, byte for byte.
    const Run putEuc = Cli({QStringLiteral("--charset"), QStringLiteral("euc-jp"), url, QStringLiteral("put"),
                            dl.path() + "/euc/" + guide, QStringLiteral("up")});
    QCOMPARE(putEuc.status, 0);
    QVERIFY(RawNameExists(root + "/up", euc));
    const Run putSjis = Cli({QStringLiteral("--charset=shift_jis"), url, QStringLiteral("put"),
                             dl.path() + "/sjis/" + shown, QStringLiteral("up")});
    QCOMPARE(putSjis.status, 0);
    QVERIFY(RawNameExists(root + "/up", sjis));
    // A decomposed local name (copied from a Mac) goes up composed.
    const QString decomposed = QStringLiteral("か\u3099.txt");
    WriteFile(dl.path() + u'/' + decomposed, "nfd\n");
    const Run putNfd = Cli({QStringLiteral("--charset=utf-8"), url, QStringLiteral("put"),
                            dl.path() + u'/' + decomposed, QStringLiteral("up")});
    QCOMPARE(putNfd.status, 0);
    QVERIFY(RawNameExists(root + "/up", "\xE3\x81\x8C.txt"));
}

void TestLumoCli::unreadableLineFailsAFolderDownload() {
    RealFtpServer s(RealFtpServer::Kind::Pyftpdlib);
    s.setExtraListLine(QStringLiteral("?????????? strange line"));
    QVERIFY2(s.start(), qPrintable(s.error()));
    WriteFile(s.root() + "/f/a.txt", "a\n");
    QTemporaryDir dl;
    const Run get = Cli({Url(s), QStringLiteral("get"), QStringLiteral("f"), dl.path()});
    QCOMPARE(get.status, 1);
    QVERIFY2(get.err.contains(QStringLiteral("?????????? strange line")), qPrintable(get.err));
    // What could be read still arrives.
    QCOMPARE(FileBytes(dl.path() + "/f/a.txt"), QByteArray("a\n"));
    // The file list shows what it can and says in the log what it could not read.
    const Run ls = Cli({QStringLiteral("-v"), Url(s), QStringLiteral("ls"), QStringLiteral("f")});
    QCOMPARE(ls.status, 0);
    QVERIFY(ls.out.contains(QStringLiteral("\ta.txt\n")));
    QVERIFY(ls.err.contains(QStringLiteral("?????????? strange line")));
}

void TestLumoCli::serverThatListsOnlyByMlsd() {
    RealFtpServer s(RealFtpServer::Kind::Pyftpdlib);
    s.setMlsdOnly();
    QVERIFY2(s.start(), qPrintable(s.error()));
    Seed(s.root());
    const Run ls = Cli({QStringLiteral("-v"), Url(s), QStringLiteral("ls")});
    QCOMPARE(ls.status, 0);
    QVERIFY(ls.err.contains(QStringLiteral("\nMLSD\n")));
    // The same rows as LIST gives: folders first without a size, files with theirs.
    QStringList rows = ls.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 4);
    QVERIFY2(rows[0].startsWith(QStringLiteral("d\t\t")) && rows[0].endsWith(QStringLiteral("\tempty")),
             qPrintable(rows[0]));
    QVERIFY(rows[1].startsWith(u'd') && rows[1].endsWith(QStringLiteral("\tsub")));
    QVERIFY(rows[2].endsWith(QStringLiteral("\t日本語")));
    QVERIFY2(rows[3].startsWith(u'-') && rows[3].contains(QStringLiteral("\t6\t")) &&
                 rows[3].endsWith(QStringLiteral("\ta.txt")),
             qPrintable(rows[3]));
    QTemporaryDir dl;
    QCOMPARE(Cli({Url(s), QStringLiteral("get"), QStringLiteral("sub"), dl.path()}).status, 0);
    QCOMPARE(Tree(dl.path() + "/sub"), Tree(s.root() + "/sub"));
}

void TestLumoCli::encryptedSessionsAndCertificates() {
    RealFtpServer explicitTls(RealFtpServer::Kind::Pyftpdlib, RealFtpServer::Tls::Explicit);
    RealFtpServer implicitTls(RealFtpServer::Kind::Vsftpd, RealFtpServer::Tls::Implicit);
    QVERIFY2(explicitTls.start(), qPrintable(explicitTls.error()));
    QVERIFY2(implicitTls.start(), qPrintable(implicitTls.error()));
    Seed(explicitTls.root());
    const QString sha = QString::fromStdString(explicitTls.certificate().sha256());
    const QString url = Url(explicitTls);

    // A certificate that nothing vouches for is refused, its fingerprint named, before the login.
    const Run unknown = Cli({QStringLiteral("-v"), QStringLiteral("--tls"), url, QStringLiteral("ls")});
    QCOMPARE(unknown.status, 1);
    QVERIFY2(unknown.err.contains(QString::fromStdString(FormatFingerprint(sha.toStdString()))),
             qPrintable(unknown.err));
    QVERIFY(!unknown.err.contains(QStringLiteral("USER")));
    // Another fingerprint is no better.
    const Run wrong = Cli({QStringLiteral("--tls"), QStringLiteral("--accept-fingerprint"), QString(64, u'0'),
                           url, QStringLiteral("ls")});
    QCOMPARE(wrong.status, 1);

    // Its own fingerprint, in any of the usual spellings, lets the session go on.
    const Run listed = Cli({QStringLiteral("--tls"), QStringLiteral("--accept-fingerprint"),
                            QString::fromStdString(FormatFingerprint(sha.toStdString())).toLower(), url,
                            QStringLiteral("ls")});
    QCOMPARE(listed.status, 0);
    QVERIFY2(listed.out.contains(QStringLiteral("\ta.txt\n")), qPrintable(listed.out + listed.err));
    QVERIFY(QDir().mkpath(m_work.path() + QStringLiteral("/tls")));
    const QString ftpes = QStringLiteral("ftpes://%1:%2@127.0.0.1:%3")
                              .arg(explicitTls.user(), explicitTls.password())
                              .arg(explicitTls.port());
    const Run got = Cli({QStringLiteral("--accept-fingerprint=") + sha, ftpes, QStringLiteral("get"),
                         QStringLiteral("sub/b.bin"), m_work.path() + QStringLiteral("/tls")});
    QCOMPARE(got.status, 0);
    QCOMPARE(FileBytes(m_work.path() + QStringLiteral("/tls/b.bin")),
             FileBytes(explicitTls.root() + "/sub/b.bin"));

    // Implicit TLS: ftps:// and --implicit-tls with the address's port.
    const QString implicitSha = QString::fromStdString(implicitTls.certificate().sha256());
    const Run ftps =
        Cli({QStringLiteral("--accept-fingerprint"), implicitSha,
             QStringLiteral("ftps://127.0.0.1:%1").arg(implicitTls.port()), QStringLiteral("pwd")});
    QVERIFY2(ftps.status == 0, qPrintable(ftps.err));
    QCOMPARE(ftps.out.trimmed(), QString::fromStdString(implicitTls.homePath()));
    const Run flag =
        Cli({QStringLiteral("--implicit-tls"), QStringLiteral("--accept-fingerprint"), implicitSha,
             QStringLiteral("ftp://127.0.0.1:%1").arg(implicitTls.port()), QStringLiteral("pwd")});
    QVERIFY2(flag.status == 0, qPrintable(flag.err));
}

void TestLumoCli::importedHostConnectsWithItsPassword() {
    const RealFtpServer& s = *m_servers[0];
    Seed(s.root());
    const QString sites = m_work.path() + QStringLiteral("/sitemanager.xml");
    WriteFile(sites,
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<FileZilla3><Servers><Folder>お客様\n"
                             "<Server><Host>127.0.0.1</Host><Port>%1</Port><Protocol>6</Protocol>"
                             "<User>%2</User><Pass encoding=\"base64\">%3</Pass><Logontype>1</Logontype>"
                             "<Name>取り込み</Name></Server></Folder>\n"
                             "<Server><Host>ssh.example.jp</Host><Port>22</Port><Protocol>1</Protocol>"
                             "<Name>ssh</Name></Server></Servers></FileZilla3>\n")
                  .arg(s.port())
                  .arg(s.user(), QString::fromLatin1(s.password().toUtf8().toBase64()))
                  .toUtf8());
    const Run imported = Cli({QStringLiteral("import"), sites});
    QCOMPARE(imported.status, 0);
    const QStringList lines = imported.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("imported\tお客様/取り込み\t")), qPrintable(imported.out));
    QVERIFY2(lines[0].contains(QStringLiteral("設定ファイルに保存しました")), qPrintable(imported.out));
    QVERIFY2(lines[1].startsWith(QStringLiteral("skipped\tssh\tSFTP ")), qPrintable(imported.out));

    const Run listed = Cli({QStringLiteral("お客様/取り込み"), QStringLiteral("ls"), QStringLiteral("sub")});
    QVERIFY2(listed.status == 0, qPrintable(listed.err));
    QVERIFY2(listed.out.contains(QStringLiteral("\tb.bin\n")), qPrintable(listed.out + listed.err));

    // A file that cannot be read: said, status 1, and the host stays the only one of its name.
    const Run broken = Cli({QStringLiteral("import"), m_work.path() + QStringLiteral("/none.xml")});
    QCOMPARE(broken.status, 1);
    QVERIFY2(broken.err.contains(QStringLiteral("cannot read")), qPrintable(broken.err));
    QVERIFY(broken.out.isEmpty());
}

void TestLumoCli::mirrorKeepsAFolderPairTheSame_data() {
    QTest::addColumn<int>("sessions");
    QTest::newRow("one session") << 1;
    QTest::newRow("four sessions") << 4;
}

void TestLumoCli::mirrorKeepsAFolderPairTheSame() {
    QFETCH(int, sessions);
    const RealFtpServer& s = *m_servers[0];
    const QString url = Url(s);
    const QString local = m_work.path() + QStringLiteral("/mirror-local");
    const QString site = s.root() + QStringLiteral("/site");
    const QString down = m_work.path() + QStringLiteral("/mirror-down");
    Seed(local);
    QDir(site).removeRecursively();
    QDir(down).removeRecursively();
    QDir(m_config.path() + QStringLiteral("/mirrors")).removeRecursively();
    WriteFile(s.root() + QStringLiteral("/outside.txt"), "not the pair's\n");
    QVERIFY(QFile::link(QStringLiteral("a.txt"), local + QStringLiteral("/link.txt")));
    const QString parallel = QStringLiteral("--parallel=%1").arg(sessions);
    const auto up = [&](QStringList options) {
        return Cli(options << parallel << url << QStringLiteral("mirror-up") << local
                           << QStringLiteral("/site"));
    };
    const auto stors = [&](const Run& r) { return CommandsSent(r, QStringLiteral("STOR ")); };
    const auto siteTree = [&] {
        QMap<QString, QByteArray> tree = Tree(local);
        tree.remove(QStringLiteral("link.txt"));
        return tree;
    };

    // The preview changes nothing; the first mirror makes the folder and sends every file but the
    // link, byte for byte; the second has nothing to do.
    const Run preview = up({QStringLiteral("--dry-run")});
    QCOMPARE(preview.status, 0);
    QVERIFY2(preview.out.contains(QStringLiteral("mkdir\tsub\n")) &&
                 preview.out.contains(QStringLiteral("send\tsub/deep/c.txt\n")) &&
                 preview.out.contains(QStringLiteral("send\t日本語/ファイル.txt\n")) &&
                 !preview.out.contains(QStringLiteral("link.txt")),
             qPrintable(preview.out));
    QVERIFY(!QFileInfo::exists(site));
    const Run first = up({});
    QCOMPARE(first.status, 0);
    QCOMPARE(Tree(site), siteTree());
    QVERIFY(!QDir(m_config.path() + QStringLiteral("/mirrors")).isEmpty());
    const Run second = up({QStringLiteral("-v")});
    QCOMPARE(second.status, 0);
    QCOMPARE(stors(second), 0);
    // Each of the five folders is listed once; with several sessions the listings share them, and
    // a transfer session stays where its listing took it.
    QCOMPARE(CommandsSent(second, QStringLiteral("LIST")), 5);
    if (sessions > 1) {
        QVERIFY2(CommandsSent(second, QStringLiteral("\\[\\d\\] LIST")) > 0, qPrintable(second.err));
        QVERIFY2(!second.err.contains(QRegularExpression(QStringLiteral("^\\[\\d\\] CWD /\\r?$"),
                                                         QRegularExpression::MultilineOption)),
                 qPrintable(second.err));
    }

    // Files sent up keep their local times (MFMT), so a lost record costs nothing: MLSD's exact
    // times find every file the same, even where this computer's zone would misread LIST's dates.
    QCOMPARE(QFileInfo(site + QStringLiteral("/sub/deep/c.txt")).lastModified().toSecsSinceEpoch(),
             QFileInfo(local + QStringLiteral("/sub/deep/c.txt")).lastModified().toSecsSinceEpoch());
    QVERIFY(QDir(m_config.path() + QStringLiteral("/mirrors")).removeRecursively());
    const Run adopted =
        CliInZone("Asia/Tokyo", {QStringLiteral("-v"), parallel, url, QStringLiteral("mirror-up"), local,
                                 QStringLiteral("/site")});
    QCOMPARE(adopted.status, 0);
    QCOMPARE(stors(adopted), 0);
    QVERIFY2(CommandsSent(adopted, QStringLiteral("MLSD")) > 0, qPrintable(adopted.err));

    // A file changed here is sent alone; one changed on the server since is a conflict, kept as it
    // is until the source is told to win.
    WriteFile(local + QStringLiteral("/a.txt"), "alpha, longer now\n");
    WriteFile(site + QStringLiteral("/sub/deep/c.txt"), "edited on the server\n");
    const Run changed = up({QStringLiteral("-v")});
    QCOMPARE(changed.status, 3);
    QCOMPARE(stors(changed), 1);
    QCOMPARE(FileBytes(site + QStringLiteral("/a.txt")), QByteArray("alpha, longer now\n"));
    QCOMPARE(FileBytes(site + QStringLiteral("/sub/deep/c.txt")), QByteArray("edited on the server\n"));
    QCOMPARE(up({QStringLiteral("--dry-run")}).out, QStringLiteral("conflict\tsub/deep/c.txt\n"));
    QCOMPARE(up({QStringLiteral("--force")}).status, 0);
    QCOMPARE(Tree(site), siteTree());

    // Removal only when asked, listed first, never of excluded names nor outside the pair.
    QVERIFY(QFile::remove(local + QStringLiteral("/日本語/ファイル.txt")));
    WriteFile(site + QStringLiteral("/notes.keep"), "kept\n");
    QCOMPARE(up({QStringLiteral("--dry-run")}).out, QString());
    const QStringList removing{QStringLiteral("--delete"), QStringLiteral("--exclude=*.keep")};
    QCOMPARE(up(QStringList(removing) << QStringLiteral("--dry-run")).out,
             QStringLiteral("remove\t日本語/ファイル.txt\n"));
    QCOMPARE(up(removing).status, 0);
    QVERIFY(!QFileInfo::exists(site + QStringLiteral("/日本語/ファイル.txt")));
    QCOMPARE(FileBytes(site + QStringLiteral("/notes.keep")), QByteArray("kept\n"));
    QCOMPARE(FileBytes(s.root() + QStringLiteral("/outside.txt")), QByteArray("not the pair's\n"));

    // Removing most of the destination is refused without --force: nothing removed, exit 1.
    for (int i = 0; i < 12; ++i)
        WriteFile(local + QStringLiteral("/many/%1.txt").arg(i), QByteArray::number(i));
    QCOMPARE(up({}).status, 0);
    QVERIFY(QDir(local + QStringLiteral("/many")).removeRecursively());
    const Run refused = up(removing);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("without --force")), qPrintable(refused.err));
    QVERIFY(QFileInfo::exists(site + QStringLiteral("/many/11.txt")));
    QCOMPARE(up(QStringList(removing) << QStringLiteral("--force")).status, 0);
    QVERIFY(!QFileInfo::exists(site + QStringLiteral("/many")));

    // A registered host's list is the exclusions of its pair never stored, with every --exclude
    // besides: its names are neither sent nor removed. The same server by address has no list.
    HostRecord mirrorHost = HostOf(s, "ミラー");
    mirrorHost.MirrorExcludes = "# 作業中のファイル\n*.tmp";
    QVERIFY(Register(mirrorHost));
    WriteFile(local + QStringLiteral("/draft.tmp"), "not yet\n");
    WriteFile(site + QStringLiteral("/server.tmp"), "the server's own\n");
    const auto upAsHost = [&](QStringList options) {
        return Cli(options << parallel << QStringLiteral("ミラー") << QStringLiteral("mirror-up") << local
                           << QStringLiteral("/site"));
    };
    const QStringList keeping{QStringLiteral("--delete"), QStringLiteral("--exclude=*.keep")};
    QCOMPARE(up(QStringList(keeping) << QStringLiteral("--dry-run")).out,
             QStringLiteral("send\tdraft.tmp\nremove\tserver.tmp\n"));
    const Run asHost = upAsHost(QStringList(keeping) << QStringLiteral("--dry-run"));
    QCOMPARE(asHost.status, 0);
    QCOMPARE(asHost.out, QString());
    QCOMPARE(upAsHost(keeping).status, 0);
    QVERIFY(!QFileInfo::exists(site + QStringLiteral("/draft.tmp")));
    QCOMPARE(FileBytes(site + QStringLiteral("/server.tmp")), QByteArray("the server's own\n"));
    QCOMPARE(FileBytes(site + QStringLiteral("/notes.keep")), QByteArray("kept\n"));

    // The other way: the server's folder comes down whole, and a second run has nothing to do; the
    // files take the server's times, so not even a lost record makes them look changed here.
    QVERIFY(QDir().mkpath(down));
    const auto mirrorDown = [&](QStringList options) {
        return CliInZone("UTC", options << parallel << url << QStringLiteral("mirror-down")
                                        << QStringLiteral("/site") << down);
    };
    QCOMPARE(mirrorDown({}).status, 0);
    QCOMPARE(Tree(down), Tree(site));
    const Run again = mirrorDown({QStringLiteral("--dry-run")});
    QCOMPARE(again.status, 0);
    QCOMPARE(again.out, QString());
    QVERIFY(QDir(m_config.path() + QStringLiteral("/mirrors")).removeRecursively());
    const Run adoptedDown = mirrorDown({QStringLiteral("--dry-run")});
    QCOMPARE(adoptedDown.status, 0);
    QCOMPARE(adoptedDown.out, QString());
}

void TestLumoCli::mirrorOnVsftpdAndAfterACut() {
    // vsftpd lists by LIST alone, its times in minutes, and sets no times: the record alone tells a
    // change from none.
    const RealFtpServer& s = *m_servers[1];
    const QString url = Url(s);
    const QString local = m_work.path() + QStringLiteral("/vs-local");
    const QString remote = QString::fromStdString(s.homePath()) + QStringLiteral("/vsite");
    const QString site = s.root() + QStringLiteral("/vsite");
    QDir(local).removeRecursively();
    QDir(site).removeRecursively();
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary += char(i * 7);
    WriteFile(local + QStringLiteral("/top.txt"), "top\n");
    WriteFile(local + QStringLiteral("/with space.txt"), "space\n");
    WriteFile(local + QStringLiteral("/lib/data.bin"), binary);
    WriteFile(local + QStringLiteral("/lib/deep/note.txt"), "note\n");
    const auto up = [&](QStringList options) {
        return Cli(options << url << QStringLiteral("mirror-up") << local << remote);
    };
    QCOMPARE(up({}).status, 0);
    QCOMPARE(Tree(site), Tree(local));
    const Run again = up({QStringLiteral("-v")});
    QCOMPARE(again.status, 0);
    QCOMPARE(CommandsSent(again, QStringLiteral("STOR ")), 0);

    // A local change of the same size, told only by its newer time, goes alone; a file changed on the
    // server's disk since is a conflict, left as it is on both sides.
    const QString note = local + QStringLiteral("/lib/deep/note.txt");
    const QDateTime noted = QFileInfo(note).lastModified();
    QFile edited(note);
    QVERIFY(edited.open(QIODevice::WriteOnly) && edited.write("NOTE\n") == 5 && edited.flush());
    QVERIFY(edited.setFileTime(noted.addSecs(120), QFileDevice::FileModificationTime));
    edited.close();
    WriteFile(site + QStringLiteral("/top.txt"), "changed on the server\n");
    const Run changed = up({QStringLiteral("-v")});
    QCOMPARE(changed.status, 3);
    QCOMPARE(CommandsSent(changed, QStringLiteral("STOR ")), 1);
    QCOMPARE(FileBytes(site + QStringLiteral("/lib/deep/note.txt")), QByteArray("NOTE\n"));
    QCOMPARE(FileBytes(site + QStringLiteral("/top.txt")), QByteArray("changed on the server\n"));
    QCOMPARE(FileBytes(local + QStringLiteral("/top.txt")), QByteArray("top\n"));

    // The server's folder comes down whole into a new folder.
    const QString down = m_work.path() + QStringLiteral("/vs-down");
    QDir(down).removeRecursively();
    QVERIFY(QDir().mkpath(down));
    QCOMPARE(Cli({url, QStringLiteral("mirror-down"), remote, down}).status, 0);
    QCOMPARE(Tree(down), Tree(site));

    // Removal of what is gone here, and of nothing else; the preview names it and leaves it.
    QCOMPARE(up({QStringLiteral("--force")}).status, 0);
    QVERIFY(QFile::remove(local + QStringLiteral("/with space.txt")));
    const Run preview = up({QStringLiteral("--delete"), QStringLiteral("--dry-run")});
    QCOMPARE(preview.status, 0);
    QCOMPARE(preview.out, QStringLiteral("remove\twith space.txt\n"));
    QVERIFY(QFileInfo::exists(site + QStringLiteral("/with space.txt")));
    QCOMPARE(up({QStringLiteral("--delete")}).status, 0);
    QCOMPARE(Tree(site), Tree(local));

    // Without a record LIST's dates are compared, read in the host's server time zone: vsftpd
    // writes UTC, which a computer in Tokyo misreads as nine hours old unless the host says +00:00.
    HostRecord utcHost = HostOf(s, "vs-utc");
    utcHost.ServerZone = "+00:00";
    QVERIFY(Register(utcHost));
    QVERIFY(QDir(m_config.path() + QStringLiteral("/mirrors")).removeRecursively());
    const Run misread = CliInZone(
        "Asia/Tokyo", {QStringLiteral("--dry-run"), url, QStringLiteral("mirror-up"), local, remote});
    const Run inUtc = CliInZone("Asia/Tokyo", {QStringLiteral("--dry-run"), QStringLiteral("vs-utc"),
                                               QStringLiteral("mirror-up"), local, remote});
    QVERIFY2(misread.out.contains(QStringLiteral("send\ttop.txt\n")), qPrintable(misread.out));
    QVERIFY2(!inUtc.out.contains(QStringLiteral("top.txt")), qPrintable(inUtc.out));

    // A mirror killed while it sends (a slow server, one file arrived, another half) ends the next
    // time with the tree whole: what it was sending is sent again, not taken for a change on the
    // server.
    RealFtpServer slow(RealFtpServer::Kind::Vsftpd);
    slow.setSlowFileRate(100000);
    QVERIFY2(slow.start(), qPrintable(slow.error()));
    const QString many = m_work.path() + QStringLiteral("/vs-many");
    const QString slowSite = slow.root() + QStringLiteral("/many");
    QDir(many).removeRecursively();
    constexpr int kParts = 6;
    constexpr int kPartSize = 150000;
    for (int i = 0; i < kParts; ++i)
        WriteFile(many + QStringLiteral("/part%1.bin").arg(i), QByteArray(kPartSize, char('a' + i)));
    const QStringList cutArgs{QStringLiteral("--parallel=2"), Url(slow), QStringLiteral("mirror-up"), many,
                              QString::fromStdString(slow.homePath()) + QStringLiteral("/many")};
    // True once a part has arrived whole and another is there in part.
    const auto midway = [&] {
        bool whole = false;
        bool half = false;
        for (int i = 0; i < kParts; ++i) {
            const QString part = QStringLiteral("/part%1.bin").arg(i);
            const qint64 size = QFileInfo(slowSite + part).size();
            whole = whole || FileBytes(slowSite + part) == FileBytes(many + part);
            half = half || (size > 0 && size < kPartSize);
        }
        return whole && half;
    };
    QProcess cut;
    StartCli(cut, cutArgs);
    QTRY_VERIFY_WITH_TIMEOUT(midway(), 60000);
    cut.kill();
    QVERIFY(cut.waitForFinished(10000));
    const Run resumed = Cli(QStringList(cutArgs) << QStringLiteral("-v"));
    QVERIFY2(resumed.status == 0 && resumed.err.contains(QStringLiteral(" 0 conflicts left")),
             qPrintable(resumed.err));
    QCOMPARE(Tree(slowSite), Tree(many));
    // What had arrived whole is not sent again.
    const int resent = CommandsSent(resumed, QStringLiteral("STOR "));
    QVERIFY2(resent >= 1 && resent < kParts, qPrintable(resumed.err));

    // A listing that cannot be read whole stops the mirror, either way, before anything is sent or
    // removed.
    RealFtpServer odd(RealFtpServer::Kind::Pyftpdlib);
    odd.setExtraListLine(QStringLiteral("?????????? strange line"));
    QVERIFY2(odd.start(), qPrintable(odd.error()));
    WriteFile(odd.root() + QStringLiteral("/pair/kept.txt"), "kept\n");
    const QString here = m_work.path() + QStringLiteral("/odd-local");
    QDir(here).removeRecursively();
    WriteFile(here + QStringLiteral("/new.txt"), "new\n");
    const Run oddUp = Cli(
        {QStringLiteral("--delete"), Url(odd), QStringLiteral("mirror-up"), here, QStringLiteral("/pair")});
    QCOMPARE(FileBytes(odd.root() + QStringLiteral("/pair/kept.txt")), QByteArray("kept\n"));
    QVERIFY(!QFileInfo::exists(odd.root() + QStringLiteral("/pair/new.txt")));
    QVERIFY2(oddUp.status == 1 && oddUp.err.contains(QStringLiteral("一覧を最後まで読め")),
             qPrintable(oddUp.err));
    const Run oddDown = Cli(
        {QStringLiteral("--delete"), Url(odd), QStringLiteral("mirror-down"), QStringLiteral("/pair"), here});
    QCOMPARE(FileBytes(here + QStringLiteral("/new.txt")), QByteArray("new\n"));
    QVERIFY(!QFileInfo::exists(here + QStringLiteral("/kept.txt")));
    QVERIFY2(oddDown.status == 1 && oddDown.err.contains(QStringLiteral("一覧を最後まで読め")),
             qPrintable(oddDown.err));
}

QTEST_GUILESS_MAIN(TestLumoCli)
#include "tst_lumo_cli.moc"
