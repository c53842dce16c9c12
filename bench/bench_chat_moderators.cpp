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
// Each open figure is the median of interleaved repetitions: bench::kShortRunRepetitions up to
// 10,000 students, 3 at 100,000.

#include "app/features/course_chat/presentation/course_chat_dialogs.h"
#include "bench/bench_harness.h"
#include "bench/bench_gauges.h"
#include "app/core/widgets/search_field.h"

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
  warmUp(window);
  gapAndMemory(window, 100000, true);
  gapAndMemory(window, 5000, false);
  for (int count : {5000, 10000, 100000}) ratio(window, count);
  return 0;
}
