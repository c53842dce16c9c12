/*
 * Lays out a teacher's week as a single landscape page and turns it into PDF bytes. The path runs
 * from make through prepare, which fetches the fonts, to build, which tries layouts with fewer and
 * fewer events a day until one fits. Each try composes a fresh document from day columns, and
 * those from event boxes, all drawing their text styles from one shared set. The events come from
 * the same rules the calendar uses, so paper and screen agree on what belongs to a day.
 */
#include "app/features/sections/presentation/timetable_pdf.h"

#include "app/features/sections/data/section_rows.h"
#include "app/features/sections/presentation/section_rules.h"

#include <algorithm>

using namespace tx::docs;
namespace R = SectionRules;

namespace TimetablePdf {

// Returns a reference to the one shared pair, so assigning to it redirects later fetches.
FontAddresses& fontAddresses() {
  static FontAddresses addresses{
      QUrl(QStringLiteral(
          "https://raw.githubusercontent.com/notofonts/notofonts.github.io/main/fonts/NotoSansArabic/hinted/ttf/"
          "NotoSansArabic-Regular.ttf")),
      QUrl(QStringLiteral(
          "https://raw.githubusercontent.com/notofonts/notofonts.github.io/main/fonts/NotoSansArabic/hinted/ttf/"
          "NotoSansArabic-Bold.ttf"))};
  return addresses;
}

QCoro::Task<Fonts> fetchFonts() {
  // Copied before the first wait, so both cuts come from the same pair even if the addresses are
  // changed in between.
  const FontAddresses addresses = fontAddresses();
  Fonts fonts;
  fonts.regular =
      co_await FontRegistry::fetch(addresses.regular, QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf"));
  fonts.bold = co_await FontRegistry::fetch(addresses.bold, QStringLiteral("assets/fonts/NotoSansArabic-Bold.ttf"));
  co_return fonts;
}

namespace {

// Latin letters and digits the Arabic cuts lack come from the bundled Noto Sans.
std::vector<LoadedFont> timetableFallbacks() {
  std::vector<LoadedFont> out;
  // A missing fallback font leaves the list empty; the export goes on without it.
  if (auto latin = FontRegistry::tryLoad(QStringLiteral("assets/fonts/NotoSans-Regular.ttf"))) out.push_back(*latin);
  return out;
}

// Holds the fonts by reference, so they must outlive it. The fallbacks are loaded once, when it is
// made, and reused for each style.
struct TimetableStyles {
  const Fonts& fonts;
  std::vector<LoadedFont> fallbacks = timetableFallbacks();
  TextStyle regular(qreal size, QColor colour = Qt::black) const {
    return TextStyle::of(fonts.regular, size, colour, fallbacks);
  }
  TextStyle bold(qreal size, QColor colour = Qt::black) const {
    return TextStyle::of(fonts.bold, size, colour, fallbacks);
  }
};

TextOptions timetableAlign(Align align) {
  TextOptions options;
  options.align = align;
  return options;
}

ElementPtr eventBox(const TimetableStyles& st, const CalendarEvent& event) {
  std::vector<ElementPtr> lines;
  const SlotRow& slot = event.slot;
  lines.push_back(text(R::paddedTime(slot.startsAt()) + QStringLiteral(" - ") + R::paddedTime(slot.endsAt()),
                       st.bold(8), timetableAlign(Align::Start)));
  lines.push_back(gap(2));
  lines.push_back(text(event.courseTitle, st.bold(8), timetableAlign(Align::Start)));
  lines.push_back(text(QStringLiteral("الشعبة: ") + event.sectionName, st.regular(7), timetableAlign(Align::Start)));
  const QString location = slot.location().trimmed();
  // A location of nothing but spaces counts as none, so no bare label is printed.
  if (!location.isEmpty())
    lines.push_back(text(QStringLiteral("المكان: ") + location, st.regular(7), timetableAlign(Align::Start)));
  BoxStyle style;
  style.fill = QColor(227, 242, 253);
  style.borderColor = QColor(176, 190, 197);
  style.borderWidth = 1;
  style.padding = QMarginsF(4, 4, 4, 4);
  return box(column(std::move(lines)), style);
}

// One day's frame: a header, then the first `shown` events, then a line counting the rest. The
// height is a minimum, so a column with too many events grows past the page, and that is what
// build detects.
ElementPtr dayColumn(const TimetableStyles& st, int day, const QDate& date, const QList<CalendarEvent>& events, int shown,
                     qreal height) {
  std::vector<ElementPtr> parts;
  BoxStyle headerStyle;
  headerStyle.fill = QColor(207, 216, 220);
  headerStyle.padding = QMarginsF(5, 5, 5, 5);
  parts.push_back(box(column({text(R::weekdayName(day), st.bold(9), timetableAlign(Align::Center)),
                              text(R::dateLabel(date), st.regular(8), timetableAlign(Align::Center))}),
                      headerStyle));
  parts.push_back(gap(5));
  if (events.isEmpty()) {
    parts.push_back(
        text(QStringLiteral("لا توجد مواعيد"), st.regular(8, QColor(117, 117, 117)), timetableAlign(Align::Center)));
  } else {
    // With 5 events and `shown` at 3, three boxes are drawn and the last line counts the 2 left
    // over. With `shown` at 0 only the count appears.
    const int count = std::min<int>(shown, int(events.size()));
    for (int i = 0; i < count; ++i) {
      parts.push_back(eventBox(st, events[i]));
      parts.push_back(gap(5));
    }
    if (count < events.size())
      parts.push_back(
          text(QStringLiteral("و") + QString::number(events.size() - count) + QStringLiteral(" مواعيد أخرى"),
               st.regular(7, QColor(97, 97, 97)), timetableAlign(Align::Center)));
  }
  BoxStyle style;
  style.borderColor = QColor(189, 189, 189);
  style.borderWidth = 1;
  style.padding = QMarginsF(5, 5, 5, 5);
  style.minHeight = height;
  return box(column(std::move(parts)), style);
}

PagedDocument timetableDocument(const TimetableStyles& st, const QDate& sunday, const QList<QList<CalendarEvent>>& days,
                                int shown) {
  PagedDocument doc(PageSetup::a4(QPageLayout::Landscape, QMarginsF(18, 18, 18, 18)));
  doc.setDirection(Qt::RightToLeft);
  doc.setTitle(documentName);
  const ElementPtr title = text(QStringLiteral("الجدول الدراسي للمعلم"), st.bold(18), timetableAlign(Align::Center));
  const QDate saturday = sunday.addDays(6);
  const ElementPtr week = text(QStringLiteral("الأسبوع من ") + R::dateLabel(sunday) + QStringLiteral(" إلى ") +
                                   R::dateLabel(saturday) + QLatin1Char(' ') + QString::number(sunday.year()),
                               st.regular(10), timetableAlign(Align::Center));
  const ElementPtr footer = text(QStringLiteral("تم إنشاء الجدول من رزنامة المعلم في Talvorix"),
                                 st.regular(7, QColor(97, 97, 97)), timetableAlign(Align::Center));
  // The day columns fill what the title, the week line and the footer leave of the page.
  const qreal room =
      doc.contentSize().height() - doc.measure(title) - 4 - doc.measure(week) - 12 - 6 - doc.measure(footer) - 1;
  std::vector<FlexChild> columns;
  // Equal weights give the seven days equal widths. Sunday is added first and the document runs
  // right to left, which puts it at the right-hand edge.
  for (int day = 0; day < 7; ++day)
    columns.push_back({dayColumn(st, day, sunday.addDays(day), days[day], shown, room), 1});
  // The gaps of 4, 12 and 6 are the ones subtracted in `room`; change them in both places, or the
  // columns no longer match the space left on the page.
  doc.add(column({title, gap(4), week, gap(12), row(std::move(columns), 0, CrossAlign::Stretch), gap(6), footer}));
  return doc;
}

}  // namespace

// Starts from the busiest day's count and lowers it by one until the document has one page. If the
// fullest day has 6 events and only 4 fit, the layouts for 6 and 5 are dropped and the one for 4
// is returned; days with 4 or fewer lose nothing.
PagedDocument build(const SectionsSnapshot& state, const QDate& sunday, const Fonts& fonts) {
  const TimetableStyles st{fonts};
  QList<QList<CalendarEvent>> days;
  int most = 0;
  for (int day = 0; day < 7; ++day) {
    days << R::eventsForDay(state, day, sunday.addDays(day));
    most = std::max(most, int(days.last().size()));
  }
  // Fewer events a day until the page holds them all.
  for (int shown = most; shown > 0; --shown) {
    PagedDocument doc = timetableDocument(st, sunday, days, shown);
    try {
      // Asking for the page count does the layout, which may throw when a part is taller than a
      // page. That means the same as a second page: try again with one event fewer.
      if (doc.pageCount() == 1) return doc;
    } catch (const PageOverflowException&) {
    }
  }
  // Reached when not even one event a day fits, and also for a week without events, where the loop
  // does not run and each column says so.
  return timetableDocument(st, sunday, days, 0);
}

QCoro::Task<std::shared_ptr<const tx::docs::PagedDocument>> prepare(SectionsSnapshot state, QDate sunday) {
  const Fonts fonts = co_await fetchFonts();
  auto document = std::make_shared<const tx::docs::PagedDocument>(build(state, sunday, fonts));
  // The count is not needed; the call forces the layout, so an overflow is thrown here and not
  // later from the finished document.
  document->pageCount();
  co_return document;
}

QCoro::Task<QByteArray> make(SectionsSnapshot state, QDate sunday) {
  const std::shared_ptr<const tx::docs::PagedDocument> document = co_await prepare(std::move(state), sunday);
  co_return document->toPdf();
}

}  // namespace TimetablePdf
