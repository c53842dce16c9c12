// How the course chat's moderators dialog copes with 5,000, 10,000 and 100,000 students.
//
//   chat_moderators_open_vs_decode_<n>: from making the dialog to the dialog showing the students,
//     painted: decoding the profile reply, the dialog's list and its first paint; against
//     tx::decodeRows on the same bytes. The ratio is the median of the repetitions' own
//     open / decode; the goal is at most 2.
//   chat_moderators_100k (and chat_moderators_gap_5000): the longest stretch the UI thread could
//     not run a 5 ms timer while the dialog opened on the decoded students (decoding runs on a
//     worker in the client), while a search typed into it was answered and painted, and while it
//     was cleared; at 100,000 also the growth of the process's peak resident size from before the
//     reply was decoded to the end of the search, against the reply's size, measured before any
//     other run of the process but after a dialog on a few students has opened and closed once:
//     the dialog opens from a chat page already on screen, whose fonts, style and icons (5-6 MB,
//     whatever the number of students) are loaded by then. Goals: each gap at most 100 ms, memory
//     at most 4 x the reply.
//   chat_moderators_students_<n>_vs_reads: the path the owner of the chat takes, on a course of
//     5,000 and of 100,000 active students: from choosing "manage moderators" on a chat page
//     already open to the dialog listing every student, painted: the enrollments read 500 at a
//     time until a page comes back short, their students' names read 100 ids a request, sorted,
//     the moderators read again, the dialog filled. Against a client with no page making the same
//     reads (the enrollment pages one after another, as each decides whether another is needed;
//     the name reads all at once, as nothing orders them) and decoding them; printed beside it,
//     the same reads made one after another, the number of reads and the longest UI gap of any
//     run. The backend runs on a thread of its own and answers the enrollment and name reads from
//     an index, as a hosted database does (the local one scans every row for each). Goals: ratio
//     at most 2, gap at most 100 ms. "--students-path" runs this path alone.
// Each open figure is the median of interleaved repetitions: bench::kShortRunRepetitions up to
// 10,000 students, 3 at 100,000.

#include "app/core/widgets/search_field.h"
#include "app/features/course_chat/data/course_chat_repository.h"
#include "app/features/course_chat/presentation/course_chat_dialogs.h"
#include "app/features/course_chat/presentation/course_chat_session.h"
#include "app/features/course_chat/presentation/student_course_chat_page.h"
#include "bench/bench_conversation.h"
#include "bench/bench_gauges.h"
#include "bench/bench_harness.h"
#include "localbackend/database.h"
#include "localbackend/demo_course_chat.h"
#include "platform/async/async.h"

#include <QAction>
#include <QApplication>
#include <cstdio>

namespace {

// Written as text: a document built first would leave its freed memory with the allocator, and
// the decode measured after would reuse it unseen.
QByteArray profilesBody(int count) {
  QByteArray body = "[";
  for (int i = 0; i < count; ++i) {
    if (i) body += ',';
    body += QStringLiteral(R"({"id":"5f0c1a2e-0000-4000-8000-%1","full_name":"طالب رقم %2 من الصف العاشر"})")
                .arg(i, 12, 10, QLatin1Char('0'))
                .arg(i)
                .toUtf8();
  }
  return body + ']';
}

ChatModeratorsDialog* openDialog(bench::Window& window, tx::JsonList students) {
  auto* dialog = new ChatModeratorsDialog(&window.widget);
  dialog->setModeratorIds({QStringLiteral("5f0c1a2e-0000-4000-8000-000000000007")});
  dialog->open();
  dialog->setStudents(HeldRows<ChatMemberRow>(std::move(students)));
  dialog->setLoading(false);
  dialog->repaint();
  QCoreApplication::processEvents();
  return dialog;
}

// Types the query and waits until the list shows its matches, painted.
void searchFor(ChatModeratorsDialog* dialog, const QString& query) {
  auto* field = dialog->findChild<SearchField*>(QStringLiteral("studentSearch"));
  field->setText(query);
  bench::waitUntil([&] { return !dialog->isSearching(); });
  dialog->repaint();
  QCoreApplication::processEvents();
}

void ratio(bench::Window& window, int count) {
  const QByteArray body = profilesBody(count);
  const auto openDecoded = [&] {
    QElapsedTimer t;
    t.start();
    ChatModeratorsDialog* dialog = openDialog(window, tx::decodeRows(body));
    const double ms = bench::msSince(t);
    if (dialog->matchCount() != count) std::abort();
    delete dialog;
    QCoreApplication::processEvents();
    return ms;
  };
  const bench::Medians m = bench::interleaved(count > 10000 ? 3 : bench::kShortRunRepetitions, openDecoded,
                                              bench::decodeTimer({&body}, count));
  std::printf(
      "chat_moderators_open_vs_decode_%d ratio=%.2f (open %.2f ms, decodeRows %.2f ms, %lld bytes; goal <= 2)\n", count,
      m.ratio(), m.page, m.baseline, static_cast<long long>(body.size()));
}

// The gaps, and the peak memory when `memory` (run first in the process, before freed memory of
// other runs is held by the allocator).
void gapAndMemory(bench::Window& window, int count, bool memory) {
  const QByteArray body = profilesBody(count);
  const qint64 before = bench::restartPeak();
  tx::JsonList students = tx::decodeRows(body);
  bench::GapMeter probe;
  probe.start();
  ChatModeratorsDialog* dialog = openDialog(window, std::move(students));
  const double openGap = probe.stop();
  probe.start();
  searchFor(dialog, QStringLiteral("رقم 77"));
  const double searchGap = probe.stop();
  probe.start();
  searchFor(dialog, QString());
  const double clearGap = probe.stop();
  const qint64 peak = bench::peakBytes();
  delete dialog;
  QCoreApplication::processEvents();
  if (memory)
    bench::printBigList("chat_moderators", count, body.size(), peak - before,
                        {{"open", openGap}, {"search", searchGap}, {"clear", clearGap}});
  else
    std::printf("chat_moderators_gap_%d open=%.1f ms search=%.1f ms clear=%.1f ms (goal <= 100)\n", count, openGap,
                searchGap, clearGap);
}

QString studentId(int i) { return QStringLiteral("5f0c1a2e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

// Two courses of the teacher "t-me", "c5000" and "c100000", each with its first n students
// actively enrolled.
constexpr int kCourseSizes[] = {5000, 100000};

void seedCourses(lb::Database& db) {
  lb::createCourseChatTables(db);
  for (int size : kCourseSizes) {
    const std::string course = "c" + std::to_string(size);
    db.insert("courses", tx::Json{{"id", course}, {"title", "الجبر"}, {"teacher_id", "t-me"}});
    db.insert("course_chat_settings", tx::Json{{"course_id", course},
                                               {"is_enabled", true},
                                               {"posting_enabled", true},
                                               {"attachments_enabled", true},
                                               {"max_attachment_size_bytes", 10485760}});
    for (int i = 0; i < size; ++i)
      db.insert("enrollments", tx::Json{{"id", course + "-" + std::to_string(i)},
                                        {"course_id", course},
                                        {"student_id", tx::toStd(studentId(i))},
                                        {"status", "active"}});
  }
  for (int i = 0; i < kCourseSizes[1]; ++i)
    db.insert("profiles", tx::Json{{"id", tx::toStd(studentId(i))},
                                   {"full_name", tx::toStd(QStringLiteral("طالب رقم %1 من الصف العاشر").arg(i))},
                                   {"role", "student"}});
}

// The two reads the path repeats, answered as a hosted database answers them, from an index: the
// local backend scans every row for each read, 100,000 of them a thousand times, which is no part
// of the client's time. A course's enrollments are its first n students, in order.
void answerFromIndex(bench::ServerThread& server) {
  server.run([](lb::LocalBackend& backend) {
    auto rows = std::make_shared<QHash<QString, QByteArray>>();
    for (int i = 0; i < kCourseSizes[1]; ++i)
      rows->insert(studentId(i),
                   QStringLiteral(R"({"id":"%1","full_name":"طالب رقم %2 من الصف العاشر"})").arg(studentId(i)).arg(i).toUtf8());
    backend.setInterceptor([rows](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.method != QLatin1String("GET")) return std::nullopt;
      QByteArrayList items;
      if (r.path == QLatin1String("/rest/v1/profiles") && r.queryValue(QStringLiteral("id")).startsWith(QLatin1String("in.("))) {
        const QString list = r.queryValue(QStringLiteral("id"));
        for (QString id : list.mid(4, list.size() - 5).split(QLatin1Char(','))) {
          id.remove(QLatin1Char('"'));
          if (const auto found = rows->constFind(id); found != rows->cend()) items << *found;
        }
      } else if (r.path == QLatin1String("/rest/v1/enrollments")) {
        const int size = r.queryValue(QStringLiteral("course_id")).mid(4).toInt();  // "eq.c<n>"
        const int offset = r.queryValue(QStringLiteral("offset")).toInt();
        const int end = std::min(size, offset + r.queryValue(QStringLiteral("limit")).toInt());
        for (int i = offset; i < end; ++i) items << R"({"student_id":")" + studentId(i).toUtf8() + R"("})";
      } else {
        return std::nullopt;
      }
      lb::Reply reply;
      reply.body = '[' + items.join(',') + ']';
      return reply;
    });
  });
}

// The floor's reads, bare: what loading the dialog's students asks of the backend, decoded; the
// name reads all at once, or (`sideBySide` false) each waited for before the next is sent.
QCoro::Task<> bareStudentReads(tx::BackendClient* client, QString course, bool sideBySide, int* rows, int* reads,
                               bool* done) {
  constexpr int pageSize = 500;
  constexpr int chunkSize = 100;
  QStringList ids;
  for (int from = 0;; from += pageSize) {
    const tx::JsonList page = co_await client->from(QStringLiteral("enrollments"))
                                  .select(QStringLiteral("student_id"))
                                  .eq(QStringLiteral("course_id"), course)
                                  .eq(QStringLiteral("status"), QStringLiteral("active"))
                                  .range(from, from + pageSize - 1)
                                  .list();
    ++*reads;
    for (const tx::Json& row : page) ids << tx::textOf(row, "student_id");
    if (page.size() < pageSize) break;
  }
  std::vector<QCoro::Task<tx::JsonList>> chunks;
  for (int at = 0; at < ids.size(); at += chunkSize) {
    chunks.push_back(client->from(QStringLiteral("profiles"))
                         .select(QStringLiteral("id, full_name"))
                         .in(QStringLiteral("id"), ids.mid(at, chunkSize))
                         .list());
    if (!sideBySide) *rows += int((co_await std::move(chunks.back())).size());
  }
  if (sideBySide)
    for (auto& chunk : chunks) *rows += int((co_await std::move(chunk)).size());
  *reads += int(chunks.size());
  co_await client->from(QStringLiteral("course_chat_admins"))
      .select(QStringLiteral("user_id"))
      .eq(QStringLiteral("course_id"), course)
      .list();
  ++*reads;
  *done = true;
}

void studentsPath(bench::RemoteFixture& fx, bench::Window& window, int count) {
  const QString course = QStringLiteral("c%1").arg(count);
  auto* chat = new StudentCourseChatPage(*fx.services, course, QStringLiteral("الجبر"), &window.widget);
  window.layout->addWidget(chat);
  bench::waitUntil([&] { return !chat->findChild<CourseChatSession*>()->isLoading(); });
  window.paint();
  QAction* choose = chat->findChild<QAction*>(QStringLiteral("adminsAction"));
  if (!choose) std::abort();

  std::vector<double> gaps;
  const auto page = [&] {
    bench::GapMeter meter;
    QElapsedTimer t;
    t.start();
    meter.start();
    choose->trigger();
    ChatModeratorsDialog* dialog = nullptr;
    bench::waitUntil([&] {
      dialog = chat->findChild<ChatModeratorsDialog*>();
      return dialog && !dialog->isLoading() && dialog->studentCount() == count;
    });
    dialog->repaint();
    QCoreApplication::processEvents();
    const double ms = bench::msSince(t);
    gaps.push_back(meter.stop());
    delete dialog;
    QCoreApplication::processEvents();
    return ms;
  };
  int reads = 0;
  const auto reading = [&](bool sideBySide) {
    QElapsedTimer t;
    t.start();
    int rows = 0;
    bool done = false;
    reads = 0;
    tx::detach(bareStudentReads(fx.client.get(), course, sideBySide, &rows, &reads, &done), "bench reads");
    bench::waitUntil([&] { return done; });
    const double ms = bench::msSince(t);
    if (rows != count) std::abort();
    return ms;
  };
  const auto floor = [&] { return reading(true); };
  const bench::Medians m = bench::interleaved(count > 10000 ? 3 : 7, page, floor);
  // What the same reads cost made one after another, each waited for: how the dialog read them
  // until 2026-12-18.
  std::vector<double> inTurn;
  for (int i = 0; i < 3; ++i) inTurn.push_back(reading(false));
  std::printf(
      "chat_moderators_students_%d_vs_reads ratio=%.2f (page %.0f ms, reads alone %.0f ms, %d reads, the same reads "
      "one after another %.0f ms; longest UI gap %.0f ms; goal ratio <= 2, gap <= 100 ms)\n",
      count, m.ratio(), m.page, m.baseline, reads, bench::median(inTurn), bench::longest(gaps));
  delete chat;
  QCoreApplication::processEvents();
}

}  // namespace

// Opens and closes the dialog on a few students, searching once: what the first dialog of a
// process loads (fonts, the style, icons) is then loaded, as it is under a chat page on screen.
void warmUp(bench::Window& window) {
  ChatModeratorsDialog* dialog = openDialog(window, tx::decodeRows(profilesBody(20)));
  searchFor(dialog, QStringLiteral("رقم 7"));
  searchFor(dialog, QString());
  delete dialog;
  QCoreApplication::processEvents();
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::setUpApplication();
  bench::Window window;
  // "--students-path" runs the owner's path alone.
  if (!app.arguments().contains(QStringLiteral("--students-path"))) {
    warmUp(window);
    gapAndMemory(window, 100000, true);
    gapAndMemory(window, 5000, false);
    for (int count : {5000, 10000, 100000}) ratio(window, count);
  }

  bench::RemoteFixture fx(testing::AccessRules::Off);
  fx.server.run([](lb::LocalBackend& backend) {
    seedCourses(backend.db());
    lb::registerDemoCourseChat(backend);
  });
  fx.signInTeacher(QStringLiteral("t-me"));
  answerFromIndex(fx.server);
  for (int count : kCourseSizes) studentsPath(fx, window, count);
  return 0;
}
