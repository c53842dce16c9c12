#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// Pages and the core get everything from outside through the services object, and the core knows
// no feature. This reads the sources themselves: no file under app/features or app/core, other
// than the repositories (a "data" folder) and the services object (it hands out the process-wide
// launcher, clock, file picker, boxes, document output, router and page table when the
// composition root gives none), includes the backend client, asks for a process-wide instance,
// opens a box of the local store itself or reaches the app's router, root navigator or page table
// (only their home, app/core/routing, does); no file under app/core includes a feature. Features
// stand side by side: a feature includes no other feature's presentation/ (it opens those pages by
// route), and a class's members are defined in one source file, so that no second file reaches
// into a page's private state, and no two files include each other (a page and its dialogs: the
// dialogs may include the page's header, or the page theirs, never both ways). The composition
// root (app/main) is outside both folders. Files still being moved are listed in
// include_rule_pending.txt beside this test.
namespace {

const QString sourceRoot = QStringLiteral(TALVORIX_SOURCE_DIR);

struct Finding {
  QString file;
  QString what;
};

// The source text without comments, so that a comment may name what the code must not do.
QString codeOf(const QString& text) {
  static const QRegularExpression block(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression line(QStringLiteral("//[^\\n]*"));
  QString code = text;
  code.remove(block);
  code.remove(line);
  return code;
}

// What in one file breaks the rule; the path is relative to the source root.
QStringList breachesIn(const QString& path, const QString& text) {
  const QString code = codeOf(text);
  const bool core = path.startsWith(QLatin1String("app/core/"));
  const bool exempt = path.contains(QLatin1String("/data/")) || path.startsWith(QLatin1String("app/core/services/"));
  const bool routing = path.startsWith(QLatin1String("app/core/routing/"));
  QStringList found;
  if (!exempt) {
    static const QRegularExpression client(
        QStringLiteral("#\\s*include\\s*[\"<]platform/backend/backend_client\\.h[\">]"));
    if (client.match(code).hasMatch()) found << QStringLiteral("includes the backend client");
    // A call of X::instance(); the one definition of a service's own instance is no call.
    static const QRegularExpression call(QStringLiteral(
        "\\b(BackendClient|UrlLauncher|Clock|NetworkStatusService|FilePicker|DocumentOutput)::instance\\s*\\(\\s*\\)"));
    static const QRegularExpression definition(
        QStringLiteral("^[\\w:<>&*\\s]+[&*]\\s*(\\w+)::instance\\s*\\(\\s*\\)\\s*(const\\s*)?\\{"),
        QRegularExpression::MultilineOption);
    QSet<QString> defined;
    for (auto it = definition.globalMatch(code); it.hasNext();) defined << it.next().captured(1);
    for (auto it = call.globalMatch(code); it.hasNext();) {
      const auto m = it.next();
      const QString service = m.captured(1);
      // The definition line itself matches the call pattern once.
      if (defined.contains(service) && code.count(service + QStringLiteral("::instance")) == 1) continue;
      found << service + QStringLiteral("::instance()");
    }
    static const QRegularExpression box(QStringLiteral("\\bBoxStore::open\\s*\\("));
    if (box.match(code).hasMatch()) found << QStringLiteral("BoxStore::open()");
    if (!routing) {
      static const QRegularExpression router(QStringLiteral("\\b(appRouter|rootNavigatorKey|appPages)\\s*\\(\\s*\\)"));
      for (auto it = router.globalMatch(code); it.hasNext();) found << it.next().captured(1) + QStringLiteral("()");
    }
  }
  if (core) {
    static const QRegularExpression feature(QStringLiteral("#\\s*include\\s*[\"<]app/features/"));
    if (feature.match(code).hasMatch()) found << QStringLiteral("core includes a feature");
  }
  static const QRegularExpression ownFeature(QStringLiteral("^app/features/([^/]+)/"));
  const auto own = ownFeature.match(path);
  if (own.hasMatch()) {
    static const QRegularExpression page(QStringLiteral("#\\s*include\\s*[\"<]app/features/([^/]+)/presentation/"));
    for (auto it = page.globalMatch(code); it.hasNext();) {
      const QString other = it.next().captured(1);
      if (other != own.captured(1)) found << QStringLiteral("includes the pages of ") + other;
    }
  }
  found.removeDuplicates();
  return found;
}

// The classes whose members a source file defines out of line ("Page::load(...) ... {" at the
// start of a line).
QSet<QString> classesDefinedIn(const QString& text) {
  static const QRegularExpression member(
      QStringLiteral("^(?:[A-Za-z_][\\w:<>,*& \\t]*?[ \\t*&])?([A-Z]\\w*)::~?\\w+\\s*\\([^;{]*\\{"),
      QRegularExpression::MultilineOption);
  QSet<QString> out;
  const QString code = codeOf(text);
  for (auto it = member.globalMatch(code); it.hasNext();) out << it.next().captured(1);
  return out;
}

// For each source file that shares the defining of a class with another: which class, and with
// which file.
QMap<QString, QStringList> splitClasses(const QMap<QString, QString>& sources) {
  QMap<QString, QStringList> definers;
  for (auto it = sources.begin(); it != sources.end(); ++it)
    if (it.key().endsWith(QLatin1String(".cpp")))
      for (const QString& name : classesDefinedIn(it.value())) definers[name] << it.key();
  QMap<QString, QStringList> out;
  for (auto it = definers.begin(); it != definers.end(); ++it) {
    if (it.value().size() < 2) continue;
    for (const QString& file : it.value()) {
      QStringList others = it.value();
      others.removeAll(file);
      out[file] << QStringLiteral("defines members of %1 with %2").arg(it.key(), others.join(QStringLiteral(", ")));
    }
  }
  return out;
}

// A source file and its header are one part: "a/page" for a/page.h and a/page.cpp.
QString partOf(const QString& file) { return file.left(file.lastIndexOf(QLatin1Char('.'))); }

// For each file that includes a header of another part which, in one of its own files, includes a
// header of the file's part back: which header, and from where it comes back. Includes are read as
// written from the source root, or beside the including file.
QMap<QString, QStringList> mutualIncludes(const QMap<QString, QString>& sources) {
  static const QRegularExpression include(QStringLiteral("#\\s*include\\s*\"([^\"]+)\""));
  // part -> the parts it includes -> the files of the part that do and the header they include
  QMap<QString, QMap<QString, QList<std::pair<QString, QString>>>> edges;
  for (auto it = sources.begin(); it != sources.end(); ++it) {
    const QString folder = it.key().left(it.key().lastIndexOf(QLatin1Char('/')) + 1);
    for (auto m = include.globalMatch(codeOf(it.value())); m.hasNext();) {
      const QString written = m.next().captured(1);
      QString header = written;
      if (!sources.contains(header)) header = QDir::cleanPath(folder + written);
      if (!sources.contains(header) || partOf(header) == partOf(it.key())) continue;
      edges[partOf(it.key())][partOf(header)] << std::pair{it.key(), header};
    }
  }
  QMap<QString, QStringList> out;
  for (auto from = edges.begin(); from != edges.end(); ++from)
    for (auto to = from->begin(); to != from->end(); ++to) {
      const auto back = edges.value(to.key()).value(from.key());
      if (back.isEmpty()) continue;
      for (const auto& [file, header] : *to)
        out[file] << QStringLiteral("includes %1, whose %2 includes it back").arg(header, back.first().first);
    }
  return out;
}

// Which other features each feature's files include (read from the paths the includes are written
// with), and the pairs of features that include each other: features stand on one floor, and what
// two of them both need lives in app/core.
QMap<QString, QSet<QString>> featureIncludes(const QMap<QString, QString>& sources) {
  static const QRegularExpression own(QStringLiteral("^app/features/([^/]+)/"));
  static const QRegularExpression include(QStringLiteral("#\\s*include\\s*[\"<]app/features/([^/]+)/"));
  QMap<QString, QSet<QString>> out;
  for (auto it = sources.begin(); it != sources.end(); ++it) {
    const auto feature = own.match(it.key());
    if (!feature.hasMatch()) continue;
    for (auto m = include.globalMatch(codeOf(it.value())); m.hasNext();) {
      const QString other = m.next().captured(1);
      if (other != feature.captured(1)) out[feature.captured(1)] << other;
    }
  }
  return out;
}

QStringList mutualFeatures(const QMap<QString, QSet<QString>>& includes) {
  QStringList out;
  for (auto it = includes.begin(); it != includes.end(); ++it)
    for (const QString& other : it.value())
      if (it.key() < other && includes.value(other).contains(it.key()))
        out << it.key() + QStringLiteral(" <-> ") + other;
  out.sort();
  return out;
}

QMap<QString, QString> featureSources() {
  QMap<QString, QString> sources;
  QDirIterator it(sourceRoot + QStringLiteral("/app/features"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) sources.insert(file.mid(sourceRoot.size() + 1), QString::fromUtf8(f.readAll()));
  }
  return sources;
}

QMap<QString, QStringList> breachesInTree() {
  QMap<QString, QStringList> out;
  QMap<QString, QString> sources;
  for (const QString& folder : {QStringLiteral("app/features"), QStringLiteral("app/core")}) {
    QDirIterator it(sourceRoot + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QString relative = file.mid(sourceRoot.size() + 1);
      const QString text = QString::fromUtf8(f.readAll());
      sources.insert(relative, text);
      const QStringList found = breachesIn(relative, text);
      if (!found.isEmpty()) out.insert(relative, found);
    }
  }
  const auto split = splitClasses(sources);
  for (auto it = split.begin(); it != split.end(); ++it) out[it.key()] << it.value();
  const auto mutual = mutualIncludes(sources);
  for (auto it = mutual.begin(); it != mutual.end(); ++it) out[it.key()] << it.value();
  return out;
}

QSet<QString> pendingFiles() {
  QFile f(QStringLiteral(TALVORIX_SOURCE_DIR "/tests/app/main/include_rule_pending.txt"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QSet<QString> out;
  for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) out << line;
  }
  return out;
}

}  // namespace

class TstIncludeRule : public QObject {
  Q_OBJECT

 private slots:
  // The check itself tells breaches from what is allowed.
  void recognises_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    const QString include = QStringLiteral("#include \"platform/backend/backend_client.h\"\n");
    QTest::addRow("page includes the client")
        << "app/features/x/presentation/p.cpp" << include << QStringList{"includes the backend client"};
    QTest::addRow("repository includes the client") << "app/features/x/data/r.cpp" << include << QStringList{};
    QTest::addRow("page asks for the launcher")
        << "app/features/x/presentation/p.cpp"
        << "void f() { tx::UrlLauncher::instance().launch(u); }" << QStringList{"UrlLauncher::instance()"};
    QTest::addRow("core asks for the clock, spaced")
        << "app/core/widgets/w.cpp"
        << "auto& c = tx::Clock::instance ( );" << QStringList{"Clock::instance()"};
    QTest::addRow("named in a comment only")
        << "app/core/widgets/w.cpp"
        << "// never BackendClient::instance() here\n/* nor\n#include \"platform/backend/backend_client.h\" */"
        << QStringList{};
    QTest::addRow("the service defines its own instance")
        << "app/core/network/n.cpp"
        << "NetworkStatusService& NetworkStatusService::instance() {\n  static N n;\n  return n;\n}" << QStringList{};
    QTest::addRow("definition and a call") << "app/core/network/n.cpp"
                                           << "NetworkStatusService& NetworkStatusService::instance() {\n  return "
                                              "n;\n}\nvoid g() { NetworkStatusService::instance().start(); }"
                                           << QStringList{"NetworkStatusService::instance()"};
    QTest::addRow("core includes a feature")
        << "app/core/widgets/w.h"
        << "#include \"app/features/auth/data/a.h\"" << QStringList{"core includes a feature"};
    QTest::addRow("feature includes a feature's data") << "app/features/a/presentation/p.h"
                                                       << "#include \"app/features/b/data/r.h\"" << QStringList{};
    QTest::addRow("feature includes another feature's page")
        << "app/features/a/presentation/p.cpp"
        << "#include \"app/features/a/presentation/q.h\"\n#include \"app/features/b/presentation/r.h\""
        << QStringList{"includes the pages of b"};
    QTest::addRow("repository includes another feature's page")
        << "app/features/a/data/r.cpp"
        << "#include <app/features/b/presentation/p.h>" << QStringList{"includes the pages of b"};
    QTest::addRow("the composition root includes every page")
        << "app/main/app_pages.cpp"
        << "#include \"app/features/b/presentation/p.h\"" << QStringList{};
    QTest::addRow("page reaches the page table") << "app/features/x/presentation/p.cpp"
                                                 << "QWidget* w = appPages().build(s, r);" << QStringList{"appPages()"};
    QTest::addRow("the services object") << "app/core/services/app_services.cpp"
                                         << "return tx::UrlLauncher::instance();" << QStringList{};
    QTest::addRow("page asks for the file picker")
        << "app/features/x/presentation/p.cpp"
        << "co_await tx::FilePicker::instance().pickFiles(o);" << QStringList{"FilePicker::instance()"};
    QTest::addRow("service asks for the document output")
        << "app/features/x/services/s.cpp"
        << "co_await tx::docs::DocumentOutput::instance().printPreviewPdf(p, n);"
        << QStringList{"DocumentOutput::instance()"};
    QTest::addRow("page state opens a box")
        << "app/features/x/presentation/s.cpp"
        << "const auto v = tx::BoxStore::open (name).get(key);" << QStringList{"BoxStore::open()"};
    QTest::addRow("repository opens a box") << "app/features/x/data/r.cpp"
                                            << "Box& b = tx::BoxStore::open(name);" << QStringList{};
    QTest::addRow("page reaches the router")
        << "app/features/x/presentation/p.cpp"
        << "connect(b, &B::clicked, [] { appRouter().go(\"/login\"); });" << QStringList{"appRouter()"};
    QTest::addRow("core reaches the root navigator")
        << "app/core/widgets/w.cpp"
        << "QWidget* c = rootNavigatorKey ( ).currentContext();" << QStringList{"rootNavigatorKey()"};
    QTest::addRow("page asks the services for them")
        << "app/features/x/presentation/p.cpp"
        << "co_await services_.filePicker().pickFiles(o);\nservices_.box(n).put(k, v);\nservices_.router().go(l);\n"
           "co_await services.documentOutput().save(r, b);"
        << QStringList{};
    QTest::addRow("a name that only ends like one") << "app/features/x/presentation/p.cpp"
                                                    << "old_appRouter();\nTestFilePicker::instance();" << QStringList{};
    QTest::addRow("the router's home") << "app/core/routing/app_router.cpp"
                                       << "tx::Router& router = appRouter();" << QStringList{};
    QTest::addRow("the services object hands out the rest")
        << "app/core/services/app_services.cpp"
        << "return tx::BoxStore::open(name);\nreturn appRouter();\nreturn tx::FilePicker::instance();" << QStringList{};
  }
  void recognises() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(breachesIn(path, text), found);
  }

  // A class defined across two source files is found in both; calls, declarations and a class of
  // the same name in one file only are not.
  void recognisesSplitClasses() {
    const QMap<QString, QString> sources{
        {QStringLiteral("a/page.cpp"),
         QStringLiteral("Page::Page(AppServices& s)\n    : QWidget(nullptr) {\n  Helper::make(1);\n}\n"
                        "QCoro::Task<> Page::load() {\n  co_return;\n}\n")},
        {QStringLiteral("a/page_writes.cpp"),
         QStringLiteral("// Page::save() {\nQCoro::Task<> Page::save(int row,\n    int column) {\n  co_return;\n}\n")},
        {QStringLiteral("a/page.h"), QStringLiteral("void Helper::inlineOne() {}\n")},
        {QStringLiteral("b/other.cpp"), QStringLiteral("void Helper::make(int) {\n  Page::load();\n}\n")},
    };
    const auto split = splitClasses(sources);
    QCOMPARE(split.keys(), (QStringList{"a/page.cpp", "a/page_writes.cpp"}));
    QCOMPARE(split.value("a/page.cpp"), QStringList{"defines members of Page with a/page_writes.cpp"});
  }

  // Two parts that include each other are found in the files that do it, whichever way the include
  // is written; a one-way include, a part's own header and an include in a comment are not.
  void recognisesMutualIncludes() {
    const QMap<QString, QString> sources{
        {QStringLiteral("f/page.h"), QStringLiteral("#pragma once\n")},
        {QStringLiteral("f/page.cpp"),
         QStringLiteral("#include \"f/page.h\"\n#include \"f/dialogs.h\"\n#include \"f/kit.h\"\n")},
        {QStringLiteral("f/dialogs.h"), QStringLiteral("#pragma once\n")},
        {QStringLiteral("f/dialogs.cpp"), QStringLiteral("#include \"dialogs.h\"\n#include \"page.h\"\n")},
        {QStringLiteral("f/kit.h"), QStringLiteral("// #include \"f/page.h\"\n")},
        {QStringLiteral("f/kit.cpp"), QStringLiteral("#include \"f/kit.h\"\n")},
    };
    const auto mutual = mutualIncludes(sources);
    QCOMPARE(mutual.keys(), (QStringList{"f/dialogs.cpp", "f/page.cpp"}));
    QCOMPARE(mutual.value("f/page.cpp"), QStringList{"includes f/dialogs.h, whose f/dialogs.cpp includes it back"});
  }

  // Two features that include each other are found, whichever of their folders the includes are in;
  // a one-way include, a feature's own files and an include in a comment are not.
  void recognisesMutualFeatures() {
    const QMap<QString, QString> sources{
        {QStringLiteral("app/features/a/presentation/p.cpp"),
         QStringLiteral("#include \"app/features/a/data/r.h\"\n#include \"app/features/b/data/r.h\"\n")},
        {QStringLiteral("app/features/b/data/r.cpp"), QStringLiteral("#include <app/features/a/data/rows.h>\n")},
        {QStringLiteral("app/features/c/data/r.cpp"),
         QStringLiteral("#include \"app/features/a/data/r.h\"\n// #include \"app/features/d/data/r.h\"\n")},
        {QStringLiteral("app/features/d/data/r.cpp"), QStringLiteral("#include \"app/features/c/data/r.h\"\n")},
        {QStringLiteral("app/main/app_pages.cpp"), QStringLiteral("#include \"app/features/a/presentation/p.h\"\n")},
    };
    const auto includes = featureIncludes(sources);
    QCOMPARE(includes.value("c"), QSet<QString>{"a"});
    QCOMPARE(mutualFeatures(includes), QStringList{"a <-> b"});
  }

  // No two features include each other: what both need (sign-out, the teacher's courses, the
  // notifications) lives in app/core.
  void featuresStandOnOneFloor() {
    const QMap<QString, QString> sources = featureSources();
    QVERIFY2(sources.size() > 50, qPrintable(sourceRoot));
    const auto includes = featureIncludes(sources);
    QStringList listed;
    for (auto it = includes.begin(); it != includes.end(); ++it) {
      QStringList others(it.value().begin(), it.value().end());
      others.sort();
      listed << it.key() + QStringLiteral(" -> ") + others.join(QStringLiteral(", "));
    }
    const QStringList mutual = mutualFeatures(includes);
    QVERIFY2(mutual.isEmpty(),
             qPrintable(QStringLiteral("features that include each other:\n  ") + mutual.join(QStringLiteral("\n  ")) +
                        QStringLiteral("\nincludes:\n  ") + listed.join(QStringLiteral("\n  "))));
  }

  // Every breach in the tree is a file still listed as pending, and every listed file still
  // breaches (a file moved onto the services object leaves the list with its move).
  void treeKeepsTheRule() {
    QVERIFY2(QFile::exists(sourceRoot + QStringLiteral("/app/main/app_routes.cpp")), qPrintable(sourceRoot));
    const auto breaches = breachesInTree();
    const QSet<QString> pending = pendingFiles();
    QStringList unexpected, stale;
    for (auto it = breaches.begin(); it != breaches.end(); ++it)
      if (!pending.contains(it.key()))
        unexpected << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    for (const QString& file : pending)
      if (!breaches.contains(file)) stale << file;
    stale.sort();
    QVERIFY2(unexpected.isEmpty(),
             qPrintable(QStringLiteral("breaks the rule:\n  ") + unexpected.join(QStringLiteral("\n  "))));
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("listed as pending but keeps the rule now:\n  ") +
                                         stale.join(QStringLiteral("\n  "))));
  }
};

QTEST_GUILESS_MAIN(TstIncludeRule)
#include "tst_include_rule.moc"
