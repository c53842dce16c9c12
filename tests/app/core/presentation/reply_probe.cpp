// Stands for a page (its folder is named `presentation`, as every page's is): it reads held rows
// through their typed view, and, when REPLY_PROBE names one, also reaches for the reply under
// them, which the compiler must refuse. Built only by tst_reply_boundary, never by the build.
#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/data/held_row_texts.h"

#include <QString>

#ifndef REPLY_PROBE
#define REPLY_PROBE 0
#endif

QString probeTitles(const HeldRows<CourseRow>& rows, const Held<CourseRow>& chosen, const HeldRowTexts<CourseRow>& texts) {
  QString titles = chosen.title();
  for (const CourseRow& row : rows) titles += row.title();
  if (!texts.isEmpty()) titles += texts.held(0).title();
#if REPLY_PROBE == 1
  titles += QString::number(rows.at(0).json().size());
#elif REPLY_PROBE == 2
  titles += QString::number(rows.replyRows().size());
#elif REPLY_PROBE == 3
  titles += QString::number(chosen.json().size());
#elif REPLY_PROBE == 4
  // A key made by hand opens nothing either.
  const ReplyKey key;
  titles += QString::number(chosen.json(key).size());
#elif REPLY_PROBE == 5
  // Rows kept as text hold the reply too.
  titles += QString::number(texts.replyTexts().text(0).size());
#endif
  return titles;
}
