#include "StoreFixture.h"
#include "app/FtpLinkTarget.h"
#include "app/InstanceLink.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/FtpLinkOpener.h"
#include "app/gui/QtTranslations.h"
#include "engine/FtpEngine.h"
#include "fixtures/RealFtpServer.h"
#include "gui/views/CQXListView.h"
#include "gui/views/CQXLogView.h"
#include "gui/views/CQXTreeView.h"
#include "hosts/QXDoc.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

// lumo at home on a desktop: ftp:// links open in the window (a registered host as it is, any other
// host for the session only, then the link's folder), a second start hands its link to the running
// window, and Qt's own texts speak Japanese.
class TestFtpLinks : public QObject {
    Q_OBJECT
private slots:
    void linkTargets_data();
    void linkTargets();
    void registeredHostIsUsedAsItIs();
    void secondStartHandsItsLinkToTheFirst();
    void instanceSocketIsOneAndTakesOverALeftover();
    void qtStandardTextsAreJapanese();
};

namespace {

HostRecord Host(const std::string& name, const std::string& adr, int port, const std::string& user) {
    HostRecord h;
    h.Name = name;
    h.Adr = adr;
    h.Port = port;
    h.User = user;
    h.Pass = "stored";
    return h;
}

QStringList ListedNames(CQXListView* list) {
    QStringList names;
    const FileListModel& model = list->Model();
    for (int r = 0; r < model.RowCount(); ++r)
        names << model.ItemText(r, FileListModel::ColName);
    return names;
}

// A served tree with a Japanese folder, and the address of it with that folder percent-encoded.
struct ServedTree {
    RealFtpServer server{RealFtpServer::Kind::Pyftpdlib};

    bool Start() {
        QDir root(server.root());
        root.mkpath(QStringLiteral("日本語/中"));
        QFile f(root.filePath(QStringLiteral("日本語/メモ.txt")));
        return f.open(QIODevice::WriteOnly) && f.write("memo") == 4 && (f.close(), server.start());
    }
    QString Link(bool withPassword = true) const {
        const QString account =
            server.user() + (withPassword ? QLatin1Char(':') + server.password() : QString());
        return QStringLiteral("ftp://") + account + QStringLiteral("@127.0.0.1:") +
               QString::number(server.port()) + QStringLiteral("/%E6%97%A5%E6%9C%AC%E8%AA%9E");
    }
};

// The window went to the served Japanese folder and lists it; `logFrom` is where the session's log
// begins.
void ExpectInJapaneseFolder(CMainFrame& f, qsizetype logFrom = 0) {
    QTRY_COMPARE_WITH_TIMEOUT(f.TreeView()->GetCurrentPath(), std::string("/日本語"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(ListedNames(f.ListView()),
                              (QStringList{QStringLiteral("中"), QStringLiteral("メモ.txt")}), 10000);
    QTRY_VERIFY(!f.Engine().CanCancel());
    const QString log = f.LogView()->toPlainText().mid(logFrom);
    // The login's own listing first, then the link's folder.
    const qsizetype cwd = log.indexOf(QStringLiteral("\nCWD /日本語\n250 "));
    QVERIFY2(cwd > log.indexOf(QStringLiteral("\nLIST\n")), qPrintable(log));
}

} // namespace

void TestFtpLinks::linkTargets_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("hostNumber");
    QTest::newRow("address in another case") << "ftp://USER@Example.JP:2121/pub" << 1;
    QTest::newRow("first of two ports") << "ftp://USER@example.jp/" << 0;
    QTest::newRow("another port") << "ftp://USER@example.jp:2122/pub" << -1;
    QTest::newRow("user in another case") << "ftp://user:pw@example.jp" << -1;
    QTest::newRow("anonymous") << "ftp://anonymous@files.example.jp/pub" << 2;
    QTest::newRow("anonymous, host not anonymous") << "ftp://example.jp" << -1;
}

void TestFtpLinks::linkTargets() {
    QFETCH(QString, link);
    QFETCH(int, hostNumber);
    HostRecord anonymous = Host("公開", "files.example.jp", 21, "guest");
    anonymous.anonymous = 1;
    const HostList hosts{Host("a", "example.jp", 21, "USER"), Host("b", "example.jp", 2121, "USER"),
                         anonymous};
    const std::optional<FtpUrl> url = ParseFtpUrl(link.toStdString());
    QVERIFY(url);
    const FtpLinkTarget target = ResolveFtpLink(*url, hosts);
    QCOMPARE(target.hostNumber, hostNumber);
    QCOMPARE(target.path, url->path);
    if (hostNumber >= 0) {
        QCOMPARE(target.host, hosts[static_cast<size_t>(hostNumber)]);
        return;
    }
    // A one-off host: the link's own account, passive, named by its address.
    QCOMPARE(target.host.Adr, url->host);
    QCOMPARE(target.host.Name, url->host);
    QCOMPARE(target.host.Port, url->port);
    QCOMPARE(target.host.User, url->user);
    QCOMPARE(target.host.Pass, url->password);
    QCOMPARE(target.host.Pasv, 1);
}

void TestFtpLinks::registeredHostIsUsedAsItIs() {
    StoreFixture fx;
    ServedTree tree;
    QVERIFY2(tree.Start(), qPrintable(tree.server.error()));
    const std::string user = tree.server.user().toStdString();
    HostRecord served = Host("テスト", "127.0.0.1", tree.server.port(), user);
    served.Pass = tree.server.password().toStdString();
    served.Pasv = 0;
    CQXDoc().SaveAllHosts({Host("別のホスト", "127.0.0.1", 1, user), served});
    CMainFrame f;
    f.show();
    FtpLinkOpener opener(f);

    // No password in the link: the stored one logs in, in the stored (active) mode.
    QVERIFY(opener.Open(tree.Link(false)));
    ExpectInJapaneseFolder(f);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.Engine().HostNumber(), 1);
    QCOMPARE(f.TreeView()->GetTopHostIndex(), 1);
    QCOMPARE(f.TreeView()->topLevelItem(0)->text(0), QStringLiteral("テスト"));
    const QString log = f.LogView()->toPlainText();
    QVERIFY(log.startsWith(QStringLiteral("テストに接続します\n")));
    // Active mode, by EPRT where the server offers it.
    QVERIFY(log.contains(QStringLiteral("\nPORT ")) || log.contains(QStringLiteral("\nEPRT ")));
    QVERIFY(!log.contains(QStringLiteral("\nPASV")));

    // A link while connected and at rest ends that session and opens its own; another name for the
    // same server is another host.
    const qsizetype second = f.LogView()->toPlainText().size();
    QString other = tree.Link();
    other.replace(QStringLiteral("@127.0.0.1:"), QStringLiteral("@localhost:"));
    QVERIFY(opener.Open(other));
    ExpectInJapaneseFolder(f, second);
    // The session left says goodbye (its reply may come after the new one has begun).
    const QString since = f.LogView()->toPlainText().mid(second);
    QVERIFY2(since.startsWith(QStringLiteral("QUIT\n")), qPrintable(since));
    QVERIFY2(since.contains(QStringLiteral("\nlocalhostに接続します\n")), qPrintable(since));
    QCOMPARE(f.TreeView()->TopItemText(), QStringLiteral("localhost"));
    QCOMPARE(f.Engine().HostNumber(), -1);
    QCOMPARE(CQXDoc().LoadAllHosts().size(), size_t(2));
}

void TestFtpLinks::secondStartHandsItsLinkToTheFirst() {
    StoreFixture fx;
    ServedTree tree;
    QVERIFY2(tree.Start(), qPrintable(tree.server.error()));
    CMainFrame f;
    FtpLinkOpener opener(f);
    QVERIFY(!opener.Open(QStringLiteral("ftp://127.0.0.1:99999/")));
    QVERIFY(f.LogView()->toPlainText().contains(QStringLiteral("ftp://[ユーザー[:パスワード]@]ホスト")));
    QVERIFY(!f.Engine().IsConnected());
    InstanceServer first;
    connect(&first, &InstanceServer::AddressReceived, &opener, &FtpLinkOpener::Open);
    QVERIFY(first.Listen());

    // The second lumo finds the first through the same store and ends without a window of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMO_CONFIG_DIR"), fx.dir());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QByteArray said;
    const auto startSecond = [&env, &said](const QString& link) {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(LUMO_APP), {link});
        if (!second.waitForStarted())
            return -1;
        // The event loop runs while waiting: the first has to answer.
        if (!QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 10000))
            return -1;
        said = second.readAllStandardError();
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    };
    QCOMPARE(startSecond(tree.Link()), 0);
    QCOMPARE(said, QByteArray());
    ExpectInJapaneseFolder(f);
    // A host that is not registered: on top of the tree for the session, and never stored.
    QCOMPARE(f.Engine().HostNumber(), -1);
    QCOMPARE(f.TreeView()->TopItemText(), QStringLiteral("127.0.0.1"));
    QVERIFY(CQXDoc().LoadAllHosts().empty());
    QVERIFY(!f.LogView()->toPlainText().contains(QStringLiteral("PASS ")));

    // A malformed address: the second says why where it was typed, without the password, and ends
    // with a failure; the first logs it too and keeps its session.
    QCOMPARE(startSecond(QStringLiteral("ftp://u:SeCrEt@127.0.0.1:99999")), 2);
    QVERIFY2(said.contains("lumo: 'ftp://u:***@127.0.0.1:99999' is not an ftp://"), said.constData());
    QVERIFY(!said.contains("SeCrEt"));
    QTRY_VERIFY(f.LogView()->toPlainText().contains(
        QStringLiteral("ftp://u:***@127.0.0.1:99999 には接続できません。")));
    QVERIFY(!f.LogView()->toPlainText().contains(QStringLiteral("SeCrEt")));
    QVERIFY(f.Engine().IsConnected());
}

void TestFtpLinks::instanceSocketIsOneAndTakesOverALeftover() {
    StoreFixture fx;
    const QString path = InstanceSocketPath();
    QVERIFY(path.endsWith(QStringLiteral("lumo-") + path.right(16)));
    QVERIFY(!HandToRunningInstance(QStringLiteral("ftp://h"), 1000));
    {
        // What a lumo that ended without cleaning up leaves behind.
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
    }
    InstanceServer first;
    QVERIFY(first.Listen());
    InstanceServer second;
    QVERIFY(!second.Listen());

    // Another store has its own meeting place.
    StoreFixture other;
    QVERIFY(InstanceSocketPath() != path);
}

void TestFtpLinks::qtStandardTextsAreJapanese() {
    QVERIFY(LoadQtTranslations(*qApp));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

QTEST_MAIN(TestFtpLinks)
#include "tst_ftp_links.moc"
